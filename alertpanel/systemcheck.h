#pragma once

#include <QOperatingSystemVersion>

#include <functional>

namespace toolkit {
class WindowGroup;
}

namespace alertpanel {

// The run-time check for the features that the oldest systems the program runs on lack:
// content-size windows and navigation to the detail view. They came with macOS 13.0; Qt has
// them everywhere else. The version is asked each time, so tests can put an older one in.
class SystemCheck {
public:
    using VersionQuery = std::function<QOperatingSystemVersion()>;

    SystemCheck()
        : m_query(&QOperatingSystemVersion::current) {}
    explicit SystemCheck(VersionQuery query)
        : m_query(std::move(query)) {}

    static bool hasFeatures(const QOperatingSystemVersion& version);
    bool passes() const { return hasFeatures(m_query()); }

private:
    VersionQuery m_query;
};

// With the features, the scene's windows are exactly as large as their content; without, the
// scene is returned unchanged.
toolkit::WindowGroup& windowResizabilityContentSize(toolkit::WindowGroup& scene,
                                                    const SystemCheck& check);

} // namespace alertpanel
