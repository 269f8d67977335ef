#pragma once

#include "core/records/RecordFile.h"
#include "core/records/Result.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace kq {

inline constexpr int kStaffRecordLength = 122;
inline const QString kDeletedMark = QStringLiteral("***");

// One record of RD_XX.DAT. Texts hold the decoded fields, padding included.
struct StaffRecord final
{
    QString name;          // 0, 8
    QString ethnicity;     // 8, 8
    QString sex;           // 16, 2
    QString idNumber;      // 18, 16
    QString education;     // 34, 12
    QString speciality;    // 46, 12
    QString contact;       // 58, 12
    QString seniorityDate; // 70, 12
    QString staffNumber;   // 82, 12
    QString post;          // 94, 12
    QString department;    // 106, 12
    std::int16_t wageGrade = 0;
    std::int16_t recordNo = 0;

    static StaffRecord FromBytes(const QByteArray &bytes);
    QByteArray ToBytes() const;

    // The stripped staff number, the key every window compares.
    QString Key() const;
    bool IsDeleted() const;
    bool IsLive() const;
};

// RD_XX.DAT: record 1 is the header whose RecordNo is the last record in use.
class StaffFile final
{
public:
    explicit StaffFile(const QString &dataDir);
    static QString PathIn(const QString &dataDir);

    Status open() { return m_file.open(); }
    Status openReadOnly() { return m_file.openReadOnly(); }
    bool isOpen() const { return m_file.isOpen(); }
    void close() { m_file.close(); }
    RecordFile &raw() { return m_file; }
    const RecordFile &raw() const { return m_file; }

    // The header's RecordNo, or 1 when it is below 1.
    int LastRecordNo() const;
    Status WriteHeader(int lastRecordNo);

    StaffRecord Read(int recordNo) const;
    Status Write(int recordNo, const StaffRecord &record);

    // The first record from `from` to `last` whose stripped staff number
    // equals the stripped `number`; deleted records are not skipped.
    std::optional<int> Find(const QString &number, int from, int last) const;

private:
    RecordFile m_file;
};

} // namespace kq
