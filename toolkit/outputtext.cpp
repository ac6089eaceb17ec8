/*
 * Shortens text for display and for screen readers by copying just the leading lines, each up to a
 * character limit, with an ellipsis where something is dropped. spokenText hands short text
 * through and otherwise asks firstLines for a single line.
 */
#include "toolkit/outputtext.h"

namespace toolkit {

QString firstLines(const QString& text, int lines, int chars) {
    if (text.size() <= chars && text.count(QLatin1Char('\n')) < lines) {
        return text;
    }
    QString shown;
    qsizetype from = 0;
    for (int n = 0; n < lines && from < text.size(); ++n) {
        // One character past the limit tells a full line from a cut one: with chars 5, "hello\n"
        // still shows its break at index 5, so no ellipsis is added.
        const QStringView rest = QStringView(text).mid(from, chars + 1);
        qsizetype end = rest.indexOf(QLatin1Char('\n'));
        const bool cut = end < 0 && rest.size() > chars;
        if (end < 0) {
            end = qMin<qsizetype>(rest.size(), chars);
        }
        if (n > 0) {
            shown += QLatin1Char('\n');
        }
        shown += rest.left(end);
        if (cut) {
            shown += QChar(0x2026);
            // The rest of a cut line is skipped, up to where the next one starts.
            const qsizetype next = text.indexOf(QLatin1Char('\n'), from + end);
            from = next < 0 ? text.size() : next + 1;
        } else {
            from += end + 1;
        }
    }
    if (from < text.size() && !shown.endsWith(QChar(0x2026))) {
        shown += QChar(0x2026);
    }
    return shown;
}

QString spokenText(const QString& text) {
    return text.size() <= kSpokenWhole ? text : firstLines(text, 1, kSpokenChars);
}

} // namespace toolkit
