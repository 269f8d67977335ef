#pragma once

#include "core/sysdef/HolidayEditor.h"

#include <QDate>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace kq {
struct Session;
}

namespace kq::ui {

// "节假日": the organisation's public holidays and make-up working days, a
// year at a time, opened from the system definition (behind its password).
class HolidaysWindow final : public QWidget
{
    Q_OBJECT
public:
    HolidaysWindow(Session &session, QWidget *parent);

    // Opens the window over `owner`, which waits until it closes.
    static HolidaysWindow *Open(Session &session, QWidget *owner);

    QComboBox *YearBox() const { return m_year; }
    QTableWidget *Grid() const { return m_grid; }
    QLineEdit *DateBox() const { return m_date; }
    QComboBox *KindBox() const { return m_kind; }
    QLineEdit *NameBox() const { return m_name; }
    QLabel *StatusLabel() const { return m_status; }
    int ShownYear() const;
    QDate SelectedDate() const;

    void ShowYear(int year);
    void SelectDate(const QDate &date);
    void AddDay();        // "新增"
    void ChangeDay();     // "修改"
    void DeleteDay();     // "删除"
    void ImportShipped(); // "导入国家安排"
    void ImportFile();    // "从文件导入…"

private:
    void Refill(int year, const QDate &select = {});
    void RowChosen();
    HolidayKind ChosenKind() const;
    void Report(const Status &status, const QString &done);

    Session &m_session;
    HolidayEditor m_editor;
    QComboBox *m_year = nullptr;
    QTableWidget *m_grid = nullptr;
    QLineEdit *m_date = nullptr;
    QComboBox *m_kind = nullptr;
    QLineEdit *m_name = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_add = nullptr;
    QPushButton *m_change = nullptr;
    QPushButton *m_delete = nullptr;
    QPushButton *m_import = nullptr;
    QPushButton *m_importFile = nullptr;
    QPushButton *m_exit = nullptr;
    bool m_filling = false;
};

} // namespace kq::ui
