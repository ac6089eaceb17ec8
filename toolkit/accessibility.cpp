/*
 * Gives Qt's accessibility layer an interface for the widgets that the toolkit draws itself.
 * installAccessibility() registers toolkitAccessible() as a factory, and that picks an interface
 * and a role by the object's exact class. ToolkitAccessible covers names, states and pressing; the
 * alert and verbatim classes build on it, one adding modality and the other the Text interface.
 * The interfaces keep no copy of what they report: they ask the widget at each query.
 */
#include "toolkit/accessibility.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QGuiApplication>

#include "toolkit/alert.h"
#include "toolkit/busyspinner.h"
#include "toolkit/link.h"
#include "toolkit/outputtext.h"
#include "toolkit/symbolimage.h"
#include "toolkit/verbatimtext.h"
#include "toolkit/window.h"

namespace toolkit {

namespace {

// What a toolkit widget is, and what it shows, to a screen reader.
class ToolkitAccessible : public QAccessibleWidget {
public:
    ToolkitAccessible(QWidget* widget, QAccessible::Role role)
        : QAccessibleWidget(widget, role) {}

    QString text(QAccessible::Text kind) const override {
        // What Qt finds by itself, such as an accessible name set on the widget, comes first; the
        // rest only fills a gap.
        const QString named = QAccessibleWidget::text(kind);
        const auto* verbatim = qobject_cast<const VerbatimText*>(widget());
        if (kind == QAccessible::Name && named.isEmpty()) {
            // Read out on every focus and asked for again and again: never a whole output.
            if (verbatim) {
                return spokenText(verbatim->text());
            }
            if (const auto* button = qobject_cast<const QAbstractButton*>(widget())) {
                // A button that shows only an icon has no text, so its tooltip serves as its name.
                return button->text().isEmpty() ? widget()->toolTip() : button->text();
            }
            return widget()->isWindow() ? QGuiApplication::applicationDisplayName()
                                        : widget()->toolTip();
        }
        // A named text view ("Last output") still says what it shows.
        if (kind == QAccessible::Description && named.isEmpty() && verbatim &&
            !widget()->accessibleName().isEmpty()) {
            // Only for a view with a name of its own. An unnamed one already gives this text as
            // its name and would be read out twice.
            return spokenText(verbatim->text());
        }
        return named;
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        if (const auto* verbatim = qobject_cast<const VerbatimText*>(widget())) {
            s.readOnly = true;
            // Asked of the view each time, so a later change to its selectability is reported.
            s.selectableText = verbatim->isSelectable();
        }
        return s;
    }

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (qobject_cast<const QAbstractButton*>(widget())) {
            // Placed ahead of the actions Qt lists; doAction() has to handle whatever is added
            // here.
            names.prepend(pressAction());
        }
        return names;
    }

    void doAction(const QString& action) override {
        auto* button = qobject_cast<QAbstractButton*>(widget());
        if (button && action == pressAction()) {
            // Takes the same path as a user's press and emits clicked(). Qt ignores it on a
            // disabled button.
            button->click();
        } else {
            QAccessibleWidget::doAction(action);
        }
    }
};

// An alert is a dialog that holds its window until answered: say so, as a screen reader
// announces a modal dialog differently.
class AlertAccessible : public ToolkitAccessible {
public:
    explicit AlertAccessible(QWidget* widget)
        : ToolkitAccessible(widget, QAccessible::Dialog) {}

    QAccessible::State state() const override {
        QAccessible::State s = ToolkitAccessible::state();
        // Read at query time, so it follows the window's present modality, whatever it was when
        // this interface was made.
        s.modal = widget()->windowModality() != Qt::NonModal;
        return s;
    }
};

// What a verbatim view paints, through the Text interface: a screen reader reads it by
// character, word or line, follows and sets the selection.
class VerbatimAccessible : public ToolkitAccessible, public QAccessibleTextInterface {
public:
    explicit VerbatimAccessible(QWidget* widget)
        : ToolkitAccessible(widget, QAccessible::StaticText) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) {
            // The cast matters: the class has two bases, and the caller gets a bare pointer that
            // it treats as the Text interface. Returning "this" unconverted would point at the
            // other base.
            return static_cast<QAccessibleTextInterface*>(this);
        }
        return ToolkitAccessible::interface_cast(type);
    }

    void selection(int index, int* start, int* end) const override {
        // The view has one selection at most, so only index 0 can hold one. Offsets 3 and 8 are
        // reported as they are; 5 and 5 are just a cursor, and give 0 and 0.
        const auto [from, to] = view()->selectionOffsets();
        *start = index == 0 && from != to ? from : 0;
        *end = index == 0 && from != to ? to : 0;
    }
    int selectionCount() const override {
        const auto [from, to] = view()->selectionOffsets();
        return from != to ? 1 : 0;
    }
    // With a single range in the view, adding a selection replaces the one there.
    void addSelection(int start, int end) override { view()->selectOffsets(start, end); }
    void removeSelection(int index) override {
        if (index == 0) {
            // An empty range is how the view is told to select nothing; selectionCount() then
            // gives 0.
            view()->selectOffsets(0, 0);
        }
    }
    void setSelection(int index, int start, int end) override {
        if (index == 0) {
            view()->selectOffsets(start, end);
        }
    }
    int cursorPosition() const override { return view()->cursorOffset(); }
    // An empty range at the position, so moving the cursor also drops the selection.
    void setCursorPosition(int position) override { view()->selectOffsets(position, position); }
    // This overload hides the text() that takes a kind, which the using-declaration below brings
    // back.
    QString text(int start, int end) const override {
        const QString& all = view()->text();
        // The start is clamped first, as it is the lower bound for the end. In a text of 10
        // characters, -3 to 4 gives the first four, 7 to -1 the last three, and 8 to 5 nothing.
        start = qBound(0, start, int(all.size()));
        end = end < 0 ? int(all.size()) : qBound(start, end, int(all.size()));
        return all.mid(start, end - start);
    }
    int characterCount() const override { return int(view()->text().size()); }
    QRect characterRect(int offset) const override {
        const QRect local = view()->characterRect(offset);
        // Screen readers work in screen coordinates. A null rectangle is passed on as null, since
        // mapping it would turn it into a place on the screen.
        return local.isNull() ? QRect() : QRect(view()->mapToGlobal(local.topLeft()), local.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        // The way back from characterRect(): from the screen to the view, then to an offset.
        return view()->offsetAt(view()->mapFromGlobal(point));
    }
    void scrollToSubstring(int, int) override {}
    // Reports the whole text as one run whatever offset is asked for, so a reader need not go
    // through it piece by piece.
    QString attributes(int, int* start, int* end) const override {
        *start = 0;
        *end = characterCount();
        return {};
    }

    using ToolkitAccessible::text;

private:
    // The unchecked cast holds because the factory makes this class only for an exact
    // VerbatimText.
    VerbatimText* view() const { return static_cast<VerbatimText*>(widget()); }
};

QAccessibleInterface* toolkitAccessible(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    // The object may be null; the cast above copes with that, but metaObject() could not be called
    // on it.
    const QMetaObject* type = object ? object->metaObject() : nullptr;
    if (!widget) {
        return nullptr;
    }
    // Exact types only: a subclass of these has a say of its own.
    if (type == &Window::staticMetaObject) {
        return new ToolkitAccessible(widget, QAccessible::Window);
    }
    if (type == &Link::staticMetaObject) {
        return new ToolkitAccessible(widget, QAccessible::Link);
    }
    if (type == &VerbatimText::staticMetaObject) {
        return new VerbatimAccessible(widget);
    }
    // TextFieldAlert derives from Alert but has a meta-object of its own, so an exact comparison
    // has to name both.
    if (type == &Alert::staticMetaObject || type == &TextFieldAlert::staticMetaObject) {
        return new AlertAccessible(widget);
    }
    if (type == &SymbolImage::staticMetaObject) {
        return new ToolkitAccessible(widget, QAccessible::Graphic);
    }
    if (type == &BusySpinner::staticMetaObject) {
        return new ToolkitAccessible(widget, QAccessible::Animation);
    }
    // Null leaves the widget to Qt's other factories, which know the standard widgets.
    return nullptr;
}

} // namespace

void installAccessibility() {
    // A local static is initialised on the first call only, so later calls skip the lambda and
    // register nothing more.
    static const bool installed = [] {
        QAccessible::installFactory(toolkitAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace toolkit
