// Writes the polkit policy from the programs' own definitions, at build time: one action per
// operation of the root helper, its texts in every language of our catalogue.
//
//   zorv-make-privileged policy FRAME ACTION-PREFIX HELPER-PATH ICON OUT
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTranslator>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "command/client.h"
#include "packaging/actiontexts.h"

using namespace Qt::StringLiterals;

namespace {

// Turns &, <, > and the double quote into entities, so the result fits both between tags and
// inside a quoted attribute.
QString xmlEscaped(const QString& text) {
    return text.toHtmlEscaped();
}

// Replaces the file at `path` and reports success. An open failure and a short write share one
// message, and main turns false into exit code 1.
bool write(const QString& path, const QByteArray& bytes, bool executable) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    f.close();
    // setPermissions sets exactly these bits whatever the umask: 0644, or 0755 when `executable`
    // is set.
    const auto readable =
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    return f.setPermissions(
        executable ? readable | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther : readable);
}

// The <action> elements, with the catalogue's texts for each language it has.
QString actions(const QString& prefix, const QString& helper, const QString& icon) {
    // The translators belong to qApp, so they outlive this function and go with main's
    // QCoreApplication, which must exist before this runs.
    QList<std::pair<QString, QTranslator*>> languages;
    for (const QString& qm : QDir(u":/i18n"_s).entryList({u"zorv_*.qm"_s})) {
        auto* translator = new QTranslator(qApp);
        if (translator->load(qm, u":/i18n"_s)) {
            // Cuts the language out of the file name: 5 characters of "zorv_" in front, 3 of ".qm"
            // behind. "zorv_pt_BR.qm" has 13, so mid(5, 5) gives "pt_BR".
            languages.append({qm.mid(5, qm.size() - 8), translator});
        }
    }
    QString out;
    for (const zorv::ActionText& a : zorv::kActions) {
        // No separator is put between the two, so the prefix has to bring its own.
        const QString id = prefix + QString::fromLatin1(a.operation);
        out += u"  <action id=\""_s + id + u"\">\n"_s;
        for (const auto& [tag, text] :
             {std::pair{"description", a.description}, std::pair{"message", a.message}}) {
            const QString element = QString::fromLatin1(tag);
            out += u"    <"_s + element + u'>' + xmlEscaped(QString::fromUtf8(text)) + u"</"_s +
                   element + u">\n"_s;
            // The untagged English element comes first, then one per language. The context
            // "polkit" must match the one the texts are marked with in actiontexts.h, or no
            // translation is found.
            for (const auto& [language, translator] : languages) {
                const QString translated = translator->translate("polkit", text);
                // A text the catalogue lacks translates to an empty string. Leaving its element
                // out lets the reader fall back to the English one, where an empty element would
                // show a blank dialog.
                if (!translated.isEmpty()) {
                    out += u"    <"_s + element + u" xml:lang=\""_s + language + u"\">"_s +
                           xmlEscaped(translated) + u"</"_s + element + u">\n"_s;
                }
            }
        }
        out += u"    <icon_name>"_s + icon + u"</icon_name>\n"_s;
        // Remote, inactive and active sessions alike need an administrator's password, and plain
        // auth_admin (not auth_admin_keep) asks again each time.
        out += u"    <defaults>\n"
               "      <allow_any>auth_admin</allow_any>\n"
               "      <allow_inactive>auth_admin</allow_inactive>\n"
               "      <allow_active>auth_admin</allow_active>\n"
               "    </defaults>\n"_s;
        // pkexec picks the action by the program's path and, with argv1 below, its first argument.
        // That is how one helper gets a separate dialog for each operation.
        out += u"    <annotate key=\"org.freedesktop.policykit.exec.path\">"_s +
               xmlEscaped(helper) + u"</annotate>\n"_s;
        out += u"    <annotate key=\"org.freedesktop.policykit.exec.argv1\">"_s +
               QString::fromLatin1(a.operation) + u"</annotate>\n"_s;
        out += u"    <annotate key=\"org.freedesktop.policykit.exec.allow_gui\">true</annotate>\n"
               "  </action>\n"_s;
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // Six arguments: the word "policy" and the five from the usage line. Exit code 2 means wrong
    // usage, 1 a file that could not be used.
    if (args.size() == 6 && args[0] == u"policy"_s) {
        QFile frame(args[1]);
        if (!frame.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(args[1]));
            return 1;
        }
        QString text = QString::fromUtf8(frame.readAll());
        // Matched exactly, with its two leading spaces and the newline, so a frame that indents
        // the line differently is refused.
        const QString slot = u"  <!-- the actions -->\n"_s;
        // Checked first because replace() on a text without the slot changes nothing and would
        // yield a policy without actions.
        if (!text.contains(slot)) {
            std::fprintf(stderr, "%s has no line for the actions\n", qPrintable(args[1]));
            return 1;
        }
        text.replace(slot, actions(args[2], args[3], args[4]));
        return write(args[5], text.toUtf8(), false) ? 0 : 1;
    }
    std::fprintf(stderr, "usage: %s policy FRAME ACTION-PREFIX HELPER-PATH ICON OUT\n", argv[0]);
    return 2;
}
