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

} // namespace toolkit
