#pragma once

class QLineEdit;

namespace toolkit {

// Keeps a field's placeholder in the palette's placeholder colour where that reads on the
// field (WCAG 4.5:1), and otherwise moves it toward the palette's text colour just far enough,
// following every palette the field is given later. Qt's own light palette draws placeholders
// at half opacity, 4.0:1 on white.
void keepPlaceholderReadable(QLineEdit* field);

} // namespace toolkit
