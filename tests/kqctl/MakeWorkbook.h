/*
 * Builds spreadsheet workbooks in memory for the reader's tests. WorkbookParts lays out a
 * one-sheet package as named XML parts, and MakeZip packs any list of parts into archive bytes
 * through libzip, so a test can also hand-craft parts of its own. MakeWorkbook joins the two. The
 * order of Parts becomes the order of entries in the archive.
 */
#pragma once

// Workbooks made part by part for the reader's tests: what a spreadsheet
// writes, and what no spreadsheet would.

#include <QByteArray>
#include <QString>

#include <zip.h>

#include <utility>
#include <vector>

namespace kqctl::test {

using Parts = std::vector<std::pair<QString, QByteArray>>;

// A zip file holding `parts`, deflated.
inline QByteArray MakeZip(const Parts &parts)
{
    zip_error_t error;
    zip_error_init(&error);
    // This is a growable in-memory source with no initial data. zip_source_keep adds a reference,
    // so the buffer survives zip_close, which frees the archive's source.
    zip_source_t *buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_source_keep(buffer);
    // ZIP_TRUNCATE starts an empty archive inside the buffer.
    zip_t *archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    for (const auto &[name, bytes] : parts) {
        // The part reads straight from bytes, and freep 0 means libzip never frees it. The data
        // must therefore live until zip_close writes the archive, which holds because parts is the
        // caller's argument.
        zip_source_t *part =
            zip_source_buffer(archive, bytes.constData(), static_cast<zip_uint64_t>(bytes.size()), 0);
        // Names are stored with the UTF-8 flag, so non-ASCII part names keep their characters.
        zip_file_add(archive, name.toUtf8().constData(), part, ZIP_FL_ENC_UTF_8);
    }
    // Closing writes the whole archive into buffer; its bytes can be read back only after this.
    zip_close(archive);
    QByteArray out;
    // The archive is read in 64 KiB chunks until zip_source_read returns 0 at the end or a
    // negative value. If the open fails, out stays empty.
    if (zip_source_open(buffer) == 0) {
        char chunk[65536];
        zip_int64_t got = 0;
        while ((got = zip_source_read(buffer, chunk, sizeof chunk)) > 0)
            out.append(chunk, static_cast<qsizetype>(got));
        zip_source_close(buffer);
    }
    // Drops the reference taken by zip_source_keep, which frees the buffer.
    zip_source_free(buffer);
    zip_error_fini(&error);
    return out;
}

// The parts of a workbook of one worksheet: `sheetData` is what stands
// inside <sheetData>, `after` what follows it (merged cells), `shared` the
// <si> items of the shared strings.
inline Parts WorkbookParts(const QByteArray &sheetData, const QByteArray &shared = {},
                           const QByteArray &after = {})
{
    // ns is the spreadsheet namespace, r binds the prefix used by r:id, and rel is the common
    // prefix of relationship types.
    const QByteArray ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
    const QByteArray r = "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
    const QByteArray rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    // The package rels point to xl/workbook.xml, and its one sheet's rId1 resolves through
    // workbook.xml.rels to worksheets/sheet1.xml. The shared strings target starts with a slash
    // while the sheet's is relative, so a reader that resolves targets meets both forms.
    return {
        {QStringLiteral("_rels/.rels"),
         "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
         "relationships\"><Relationship Id=\"rId1\" Type=\"" +
             rel + "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
        {QStringLiteral("xl/workbook.xml"),
         "<?xml version=\"1.0\"?><workbook " + ns + " " + r +
             "><sheets><sheet name=\"名册\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {QStringLiteral("xl/_rels/workbook.xml.rels"),
         "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
         "relationships\"><Relationship Id=\"rId1\" Type=\"" +
             rel + "worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"" + rel +
             "sharedStrings\" Target=\"/xl/sharedStrings.xml\"/></Relationships>"},
        {QStringLiteral("xl/worksheets/sheet1.xml"), "<?xml version=\"1.0\"?><worksheet " + ns +
                                                         "><sheetData>" + sheetData + "</sheetData>" + after +
                                                         "</worksheet>"},
        {QStringLiteral("xl/sharedStrings.xml"),
         "<?xml version=\"1.0\"?><sst " + ns + ">" + shared + "</sst>"},
    };
}

// With shared and after left empty, the result is a sheet with an empty string table and nothing
// after sheetData.
inline QByteArray MakeWorkbook(const QByteArray &sheetData, const QByteArray &shared = {},
                               const QByteArray &after = {})
{
    return MakeZip(WorkbookParts(sheetData, shared, after));
}

} // namespace kqctl::test
