#pragma once

#include <QString>
#include <string>

namespace toolkit {

// Command output is UTF-8 already (the core replaces invalid bytes); shown as it is.
inline QString fromOutput(const std::string& output) {
    return QString::fromUtf8(output.data(), qsizetype(output.size()));
}

inline std::string toOutput(const QString& text) {
    return text.toStdString();
}

// `text` whole when it has at most `chars` characters and `lines` lines; else its first `lines`
// lines, each cut at `chars`, with an ellipsis where something was left out. Reads no further
// than it keeps, so a part of a huge output costs what the part costs.
QString firstLines(const QString& text, int lines, int chars);

// What a screen reader is given as a name or a description: the text while it is short (a few
// lines, as the client's status), its first line cut at a readable length otherwise. The whole
// text is the Text interface's.
constexpr int kSpokenWhole = 1024;
constexpr int kSpokenChars = 160;
QString spokenText(const QString& text);

} // namespace toolkit
