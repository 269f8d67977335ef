#include "core/records/Staff.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace kq;

// Numbers in plain ASCII are compared on their bytes, others through the
// decoder; both must give what comparing the decoded, stripped texts gives.
TEST(Staff, FindAgreesWithTheDecodedTextsForEveryKindOfField)
{
    test::TempDir dir;
    StaffFile file(dir.path());
    ASSERT_TRUE(file.Open().ok());
    const QByteArray fields[] = {
        QByteArray("10\x00\x00"
                   "01      ",
                   12),                       // 2: a NUL inside counts as a blank
        QByteArray("10\xBC\xD7        ", 12), // 3: "10甲"
        QByteArray("\xBC\xD7"
                   "01        ",
                   12),                    // 4: "甲01"
        QByteArray("100\x7F        ", 12), // 5: DEL is no blank
        QByteArray("12345678901\xBC", 12), // 6: a lead byte cut off by the field's end
    };
    int n = 2;
    for (const QByteArray &field : fields) {
        QByteArray bytes(kStaffRecordLength, ' ');
        bytes.replace(82, 12, field);
        ASSERT_TRUE(file.Raw().Write(n++, bytes).ok());
    }
    const struct
    {
        const char16_t *wanted;
        int found; // 0: none
    } cases[] = {
        {u"1001", 2},        {u"10", 0},  {u"10甲", 3},    {u"甲01", 4},
        {u"甲", 0},          {u"100", 0}, {u"100\x7F", 5}, {u"12345678901\uFFFD", 6},
        {u"12345678901", 0},
    };
    for (const auto &c : cases) {
        const std::optional<int> found = file.Find(QString::fromUtf16(c.wanted), 2, n - 1);
        EXPECT_EQ(found.value_or(0), c.found) << QString::fromUtf16(c.wanted).toStdString();
    }
}
