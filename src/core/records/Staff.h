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

// One record of RD_XX.DAT. Texts hold the decoded fields, padding included;
// where each field lies and how it is stored is in FieldCatalogue.h.
struct StaffRecord final
{
    QString name;
    QString ethnicity;
    QString sex;
    QString idNumber;
    QString education;
    QString speciality;
    QString contact;
    QString seniorityDate;
    QString staffNumber;
    QString post;
    QString department;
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

    Status Open() { return m_file.Open(); }
    Status OpenReadOnly() { return m_file.OpenReadOnly(); }
    bool IsOpen() const { return m_file.IsOpen(); }
    void Close() { m_file.Close(); }
    RecordFile &Raw() { return m_file; }
    const RecordFile &Raw() const { return m_file; }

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
