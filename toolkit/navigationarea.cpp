/*
 * Lays two columns side by side and fills the second from a factory while the flag is set. The
 * root view is placed once; rebuildDetail() makes the detail view, and lowering the flag deletes
 * it but leaves its column in the layout.
 */
#include "toolkit/navigationarea.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace toolkit {

NavigationArea::NavigationArea(QWidget* root, DetailFactory detail, QWidget* parent)
    : QWidget(parent)
    , m_factory(std::move(detail)) {
    setObjectName(QStringLiteral("navigationArea"));
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    m_rootColumn = new QWidget(this);
    m_rootColumn->setObjectName(QStringLiteral("navigationRoot"));
    auto* rootLayout = new QVBoxLayout(m_rootColumn);
    rootLayout->setContentsMargins(0, 0, 0, 0);
    rootLayout->addWidget(root);

    m_detailColumn = new QWidget(this);
    m_detailColumn->setObjectName(QStringLiteral("navigationDetail"));
    m_detailLayout = new QVBoxLayout(m_detailColumn);
    m_detailLayout->setContentsMargins(0, 0, 0, 0);

    m_layout->addWidget(m_rootColumn, 1);
    m_layout->addWidget(m_detailColumn, 1);
}

void NavigationArea::setColumnStretch(int root, int detail) {
    // The indexes follow the order in which the constructor added the columns. Stretches 1 and 2
    // give the detail about two thirds of the width, size limits permitting.
    m_layout->setStretch(0, root);
    m_layout->setStretch(1, detail);
}

void NavigationArea::setShowDetail(bool show) {
    if (show == m_showDetail) {
        return;
    }
    m_showDetail = show;
    if (show) {
        rebuildDetail();
    } else if (m_detail) {
        // Deferred, so that a click inside the detail view can close it.
        m_detail->deleteLater();
        m_detail = nullptr;
    }
    Q_EMIT showDetailChanged(show);
}

void NavigationArea::rebuildDetail() {
    if (!m_showDetail || !m_factory) {
        return;
    }
    QWidget* next = m_factory();
    // A factory that returns null leaves the present view in place.
    if (!next) {
        return;
    }
    if (m_detail) {
        delete m_detailLayout->replaceWidget(m_detail, next); // the old item is ours to free
        m_detail->deleteLater();
    } else {
        m_detailLayout->addWidget(next);
    }
    m_detail = next;
    m_detail->show();
}

} // namespace toolkit
