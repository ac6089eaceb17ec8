/*
 * Watches a line edit's palette and rewrites its placeholder colour where the contrast with the
 * field's base is too low. keepPlaceholderReadable attaches a filter object that the field owns as
 * its parent; it adjusts the colour once when built and again when the palette changes.
 */
#include "toolkit/placeholder.h"

#include <QApplication>
#include <QEvent>
#include <QLineEdit>

#include "toolkit/colors.h"

namespace toolkit {

namespace {

constexpr qreal kReadable = 4.5;

QColor mix(const QColor& a, const QColor& b, qreal t) {
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

class PlaceholderContrast : public QObject {
public:
    explicit PlaceholderContrast(QLineEdit* field)
        : QObject(field)
        , m_field(field) {
        field->installEventFilter(this);
        apply();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_field && event->type() == QEvent::PaletteChange && !m_applying) {
            apply();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void apply() {
        // The placeholder colour the field would have from its surroundings, not our own.
        const QPalette from = m_field->parentWidget() ? m_field->parentWidget()->palette()
                                                      : QApplication::palette(m_field);
        QPalette palette = m_field->palette();
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            const QColor base = palette.color(group, QPalette::Base);
            const QColor text = palette.color(group, QPalette::Text);
            // As drawn over the base: a placeholder may be translucent.
            const QColor own = from.color(group, QPalette::PlaceholderText);
            // The alpha becomes the mixing weight, so half-opaque black on white starts as mid
            // grey. Contrast needs this opaque result.
            const QColor start = mix(base, QColor(own.rgb()), own.alphaF());
            QColor shown = start;
            // Each step mixes from the start colour, not from the previous step. Step 10 is the
            // text colour itself and is kept even if it still misses the ratio.
            for (int step = 1; step <= 10 && colors::contrastRatio(shown, base) < kReadable;
                 ++step) {
                shown = mix(start, text, step / 10.0);
            }
            palette.setColor(group, QPalette::PlaceholderText, shown);
        }
        if (palette != m_field->palette()) {
            // setPalette sends PaletteChange back into eventFilter before it returns; the flag
            // keeps that from calling apply again.
            m_applying = true;
            m_field->setPalette(palette);
            m_applying = false;
        }
    }

    QLineEdit* m_field;
    bool m_applying = false;
};

} // namespace

void keepPlaceholderReadable(QLineEdit* field) {
    new PlaceholderContrast(field);
}

} // namespace toolkit
