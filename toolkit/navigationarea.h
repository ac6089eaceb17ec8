#pragma once

#include <QWidget>

#include <functional>

class QHBoxLayout;
class QVBoxLayout;

namespace toolkit {

// The two-column navigation area: the root column, and a detail column that stays empty until
// showDetail is true. There are no visible links: the flag is the link.
//
// objectNames: "navigationArea", "navigationRoot", "navigationDetail".
class NavigationArea : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool showDetail READ showDetail WRITE setShowDetail NOTIFY showDetailChanged)

public:
    using DetailFactory = std::function<QWidget*()>;

    NavigationArea(QWidget* root, DetailFactory detail, QWidget* parent = nullptr);

    QWidget* rootColumn() const { return m_rootColumn; }
    QWidget* detailColumn() const { return m_detailColumn; }
    // The detail view shown, or null while showDetail is false.
    QWidget* detailView() const { return m_detail; }

    bool showDetail() const { return m_showDetail; }
    void setShowDetail(bool show);

    // Replaces a shown detail view with a new one (the panel's content was built again).
    void rebuildDetail();

    void setColumnStretch(int root, int detail);

Q_SIGNALS:
    void showDetailChanged(bool show);

private:
    DetailFactory m_factory;
    QHBoxLayout* m_layout;
    QWidget* m_rootColumn;
    QWidget* m_detailColumn;
    QVBoxLayout* m_detailLayout;
    QWidget* m_detail = nullptr;
    bool m_showDetail = false;
};

} // namespace toolkit
