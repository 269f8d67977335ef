#pragma once

#include <QIdentityProxyModel>

namespace kq::platform {

// The file dialog's details in Chinese: Qt's translations give the dialog's
// own words, but sizes, types and dates come from the system's locale, which
// is English on a machine set up in English.
class ChineseFileDetails final : public QIdentityProxyModel
{
    Q_OBJECT
public:
    explicit ChineseFileDetails(QObject *parent = nullptr);
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
};

} // namespace kq::platform
