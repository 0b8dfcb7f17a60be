// SPDX-License-Identifier: MIT
#include "result_columns.h"

#include <array>
#include <charconv>
#include <cstdio>

#include "creation_time.h"
#include "header_texts.h"
#include "json_writer.h"
#include "name_tables.h"
#include "result_lines.h"

namespace {

enum class ValueKind {
    number,   // digits, with a minus sign where negative
    decimal,  // a number already written out, such as "7.16"
    text,     // a string
    escaped,  // a string as a text line shows it, escapes already written
    flags,    // the names of the flag bits set, a list
};

struct ColumnValue {
    ValueKind kind;
    std::int64_t number = 0;
    std::string_view text;    // text and decimal
    std::uint32_t flags = 0;  // the general_info bits
};

// Room for the longest text a column formats: an unnamed code, a time, a disk key.
struct Scratch {
    char text[DISK_KEY_TEXT_LENGTH + 1];
};

// What a column's value comes from.
enum class Source {
    verdict,    // every row has it
    items,      // the catalogue's items: none where the information header could not be read
    key,        // the disk key: none where no track record is trustworthy
    answer,     // the answer for a damaged archive in the groups of one disk, and its evidence
    same_file,  // in the groups of one disk, an earlier line's path that names the same file
    group,      // in the groups of one disk, the group's number
};

struct Column {
    const char* name;
    Source source;
    ColumnValue (*value)(const ResultRow& row, Scratch& scratch);
};
ColumnValue number(std::int64_t value) { return ColumnValue{ValueKind::number, value, {}, 0}; }
ColumnValue text(std::string_view value) { return ColumnValue{ValueKind::text, 0, value, 0}; }

ColumnValue kept(Scratch& scratch, const char* value, ValueKind kind = ValueKind::text) {
    std::snprintf(scratch.text, sizeof scratch.text, "%s", value);
    return ColumnValue{kind, 0, scratch.text, 0};
}

ColumnValue code_name_of(std::span<const char* const> table, unsigned code, Scratch& scratch) {
    return kept(scratch, code_name(table, code).text);
}

const InfoHeader& info(const ResultRow& row) { return row.items->info; }

// Hundredths of a MHz as a decimal number, the sign in front: -750 is -7.50.
ColumnValue megahertz(std::int16_t hundredths, Scratch& scratch) {
    const int magnitude = hundredths < 0 ? -int{hundredths} : int{hundredths};
    std::snprintf(scratch.text, sizeof scratch.text, "%s%d.%02d", hundredths < 0 ? "-" : "", magnitude / 100,
                  magnitude % 100);
    return ColumnValue{ValueKind::decimal, 0, scratch.text, 0};
}

// Every column once; the manual page tells each one's meaning and unit.
constexpr Column COLUMNS[] = {
    {"path", Source::verdict, [](const ResultRow& row, Scratch&) { return text(row.path); }},
    {"status", Source::verdict, [](const ResultRow& row, Scratch&) { return number(static_cast<int>(row.status)); }},
    {"message", Source::verdict, [](const ResultRow& row, Scratch&) { return text(row.message); }},
    {"reason", Source::verdict, [](const ResultRow& row, Scratch&) { return text(row.reason); }},
    {"tracks", Source::verdict,
     [](const ResultRow& row, Scratch&) { return number(static_cast<std::int64_t>(row.tracks)); }},
    {"bytes", Source::verdict,
     [](const ResultRow& row, Scratch&) { return number(static_cast<std::int64_t>(row.bytes)); }},
    {"file_size", Source::items,
     [](const ResultRow& row, Scratch&) { return number(static_cast<std::int64_t>(row.items->file_size)); }},
    {"created", Source::items,
     [](const ResultRow& row, Scratch& s) { return kept(s, utc_time_text(info(row).creation_time).text); }},
    {"created_stamp", Source::items, [](const ResultRow& row, Scratch&) { return number(info(row).creation_time); }},
    {"lowtrack", Source::items, [](const ResultRow& row, Scratch&) { return number(info(row).lowtrack); }},
    {"hightrack", Source::items, [](const ResultRow& row, Scratch&) { return number(info(row).hightrack); }},
    {"packed_bytes", Source::items, [](const ResultRow& row, Scratch&) { return number(info(row).packed_bytes); }},
    {"unpacked_bytes", Source::items, [](const ResultRow& row, Scratch&) { return number(info(row).unpacked_bytes); }},
    {"serial", Source::items, [](const ResultRow& row, Scratch&) { return number(info(row).creator_serial); }},
    {"serial_text", Source::items,
     [](const ResultRow& row, Scratch& s) { return kept(s, serial_text(info(row).creator_serial).text); }},
    {"machine", Source::items, [](const ResultRow& row, Scratch&) { return number(info(row).machine_type); }},
    {"machine_name", Source::items,
     [](const ResultRow& row, Scratch& s) { return code_name_of(MACHINE_NAMES, info(row).machine_type, s); }},
    {"cpu", Source::items, [](const ResultRow& row, Scratch&) { return number(info(row).cpu_type); }},
    {"cpu_name", Source::items,
     [](const ResultRow& row, Scratch& s) { return code_name_of(CPU_NAMES, info(row).cpu_type, s); }},
    {"coprocessor", Source::items, [](const ResultRow& row, Scratch&) { return number(info(row).coprocessor_type); }},
    {"coprocessor_name", Source::items,
     [](const ResultRow& row, Scratch& s) { return code_name_of(COPROCESSOR_NAMES, info(row).coprocessor_type, s); }},
    {"cpu_mhz", Source::items, [](const ResultRow& row, Scratch& s) { return megahertz(info(row).cpu_speed, s); }},
    // A count of seconds, never negative: the top bit is a bit of the count.
    {"time_to_create", Source::items,
     [](const ResultRow& row, Scratch&) { return number(static_cast<std::uint32_t>(info(row).create_seconds)); }},
    {"creator_version", Source::items,
     [](const ResultRow& row, Scratch& s) { return kept(s, version_text(info(row).creator_version).text); }},
    {"needed_version", Source::items,
     [](const ResultRow& row, Scratch& s) { return kept(s, version_text(info(row).needed_version).text); }},
    {"disk_type", Source::items, [](const ResultRow& row, Scratch&) { return number(info(row).disk_type); }},
    {"disk_type_name", Source::items,
     [](const ResultRow& row, Scratch& s) { return code_name_of(DISK_TYPE_NAMES, info(row).disk_type, s); }},
    {"compression", Source::items, [](const ResultRow& row, Scratch&) { return number(info(row).compression_mode); }},
    {"compression_name", Source::items,
     [](const ResultRow& row, Scratch& s) { return code_name_of(COMPRESSION_NAMES, info(row).compression_mode, s); }},
    {"flags", Source::items,
     [](const ResultRow& row, Scratch&) {
         return ColumnValue{ValueKind::flags, 0, {}, info(row).general_info};
     }},
    {"header_crc", Source::items,
     [](const ResultRow& row, Scratch& s) {
         std::snprintf(s.text, sizeof s.text, "%04X", unsigned{info(row).info_crc});
         return ColumnValue{ValueKind::text, 0, s.text, 0};
     }},
    {"track_records", Source::items,
     [](const ResultRow& row, Scratch&) { return number(static_cast<std::int64_t>(row.items->tracks_listed)); }},
    {"disk_key", Source::key, [](const ResultRow& row, Scratch& s) { return kept(s, disk_key_text(*row.key).text); }},
    {"answer", Source::answer, [](const ResultRow& row, Scratch&) { return text(row.answer); }},
    {"evidence", Source::answer, [](const ResultRow& row, Scratch&) { return text(row.evidence); }},
    {"same_file", Source::same_file, [](const ResultRow& row, Scratch&) { return text(row.same_file); }},
    {"group", Source::group,
     [](const ResultRow& row, Scratch&) { return number(static_cast<std::int64_t>(row.group)); }},
};

}  // namespace

namespace {

// The index in COLUMNS of the column named `name`: a name that is none stops the build.
consteval std::size_t column(std::string_view name) {
    for (std::size_t index = 0; index < std::size(COLUMNS); ++index) {
        if (name == COLUMNS[index].name) {
            return index;
        }
    }
    throw "no column of that name";
}

// The catalogue's items: the information header's, and the disk key.
constexpr bool is_item(const Column& entry) { return entry.source == Source::items || entry.source == Source::key; }

constexpr std::size_t ITEM_COUNT = [] {
    std::size_t items = 0;
    for (const Column& entry : COLUMNS) {
        items += is_item(entry) ? 1 : 0;
    }
    return items;
}();

// The columns of one kind of row: `ids` index COLUMNS, in the order JSON and CSV write them.
template <std::size_t COUNT>
struct ColumnList {
    std::array<std::size_t, COUNT> ids;
    std::array<const char*, COUNT> names;
};

template <std::size_t COUNT>
constexpr ColumnList<COUNT> column_list(const std::array<std::size_t, COUNT>& ids) {
    ColumnList<COUNT> list{ids, {}};
    for (std::size_t index = 0; index < COUNT; ++index) {
        list.names[index] = COLUMNS[ids[index]].name;
    }
    return list;
}

// The columns in `leading`, then every item of the catalogue in the table's order.
template <std::size_t LEADING>
constexpr std::array<std::size_t, LEADING + ITEM_COUNT> with_items(const std::array<std::size_t, LEADING>& leading) {
    std::array<std::size_t, LEADING + ITEM_COUNT> ids{};
    std::size_t at = 0;
    for (const std::size_t id : leading) {
        ids[at++] = id;
    }
    for (std::size_t id = 0; id < std::size(COLUMNS); ++id) {
        if (is_item(COLUMNS[id])) {
            ids[at++] = id;
        }
    }
    return ids;
}

constexpr std::array<std::size_t, 6> VERDICT_COLUMNS = {column("path"),   column("status"), column("message"),
                                                        column("reason"), column("tracks"), column("bytes")};
constexpr auto RESULT_COLUMNS = column_list(VERDICT_COLUMNS);
constexpr auto CATALOG_COLUMNS = column_list(with_items(VERDICT_COLUMNS));
constexpr auto DUPLICATE_COLUMNS = column_list<8>({column("disk_key"), column("group"), column("path"),
                                                   column("status"), column("message"), column("answer"),
                                                   column("evidence"), column("same_file")});

// The text lines keep the fields they always had first: status, path, message (and
// the system's reason, where it gave one); the counts of the check are only in JSON and CSV.
constexpr std::array<std::size_t, 4> RESULT_TEXT_FIELDS = {column("status"), column("path"), column("message"),
                                                           column("reason")};
constexpr auto CATALOG_TEXT_FIELDS = with_items(RESULT_TEXT_FIELDS);
constexpr std::array<std::size_t, 7> DUPLICATE_TEXT_FIELDS = {column("disk_key"), column("status"), column("path"),
                                                              column("message"),  column("answer"), column("evidence"),
                                                              column("same_file")};

// Where the record ends: RFC 4180 asks for CR LF. Windows' text-mode standard output
// puts the CR in front of every line feed itself.
#ifdef _WIN32
constexpr std::string_view CSV_RECORD_END = "\n";
#else
constexpr std::string_view CSV_RECORD_END = "\r\n";
#endif

std::span<const std::size_t> columns_of(RowKind kind, OutputForm form) {
    const bool text = form == OutputForm::text;
    // Here and in every switch like it, each value has a case, so that -Wswitch names
    // one added later, and the last case breaks out to the function's own return,
    // so that no compiler sees an end without one.
    switch (kind) {
    case RowKind::result:
        return text ? std::span<const std::size_t>(RESULT_TEXT_FIELDS) : RESULT_COLUMNS.ids;
    case RowKind::catalog_result:
        return text ? std::span<const std::size_t>(CATALOG_TEXT_FIELDS) : CATALOG_COLUMNS.ids;
    case RowKind::duplicate_member:
        break;
    }
    return text ? std::span<const std::size_t>(DUPLICATE_TEXT_FIELDS) : DUPLICATE_COLUMNS.ids;
}

bool has_value(const Column& column, const ResultRow& row) {
    switch (column.source) {
    case Source::verdict:
        return true;
    case Source::items:
        return row.items != nullptr;
    case Source::key:
        return row.key != nullptr;
    case Source::answer:
        return !row.answer.empty();
    case Source::same_file:
        return !row.same_file.empty();
    case Source::group:
        break;
    }
    return row.group != 0;
}

// Whether the text line has the field: the key's is there wherever the items are.
bool has_text_field(const Column& column, const ResultRow& row) {
    return has_value(column, row) || (column.source == Source::key && row.items != nullptr);
}

void append_digits(std::string& out, std::int64_t number) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    out.append(digits, static_cast<std::size_t>(end - digits));
}

// The value as a text line or a CSV cell shows it, before CSV's quoting.
void append_plain_value(std::string& out, const ColumnValue& value) {
    switch (value.kind) {
    case ValueKind::number:
        append_digits(out, value.number);
        return;
    case ValueKind::decimal:
        out += value.text;
        return;
    case ValueKind::text:
        append_escaped_text(out, value.text);
        return;
    case ValueKind::escaped:
        out += value.text;
        return;
    case ValueKind::flags:
        break;
    }
    const char* separator = "";
    for (const FlagName& flag : FLAG_NAMES) {
        if ((value.flags & flag.bit) != 0) {
            out += separator;
            out += flag.text;
            separator = " ";
        }
    }
}

void append_json_value(std::string& out, const ColumnValue& value) {
    switch (value.kind) {
    case ValueKind::number:
        append_digits(out, value.number);
        return;
    case ValueKind::decimal:
        out += value.text;
        return;
    case ValueKind::text:
        append_json_string(out, value.text);
        return;
    case ValueKind::escaped: {
        std::string bytes;
        append_unescaped_text(bytes, value.text);
        append_json_string(out, bytes);
        return;
    }
    case ValueKind::flags:
        break;
    }
    JsonList flags = open_json_array(out);
    for (const FlagName& flag : FLAG_NAMES) {
        if ((value.flags & flag.bit) != 0) {
            add_json_item(flags);
            append_json_string(out, flag.text);
        }
    }
    close_json(flags);
}

void append_csv_cell(std::string& out, const ColumnValue& value) {
    std::string cell;
    append_plain_value(cell, value);
    if (cell.find_first_of(",\"") == std::string::npos) {
        out += cell;
        return;
    }
    out += '"';
    for (const char c : cell) {
        if (c == '"') {
            out += '"';
        }
        out += c;
    }
    out += '"';
}

}  // namespace

std::span<const char* const> column_names(RowKind kind) {
    switch (kind) {
    case RowKind::result:
        return RESULT_COLUMNS.names;
    case RowKind::catalog_result:
        return CATALOG_COLUMNS.names;
    case RowKind::duplicate_member:
        break;
    }
    return DUPLICATE_COLUMNS.names;
}

namespace {

// The SQLite type of a column's values: what its value is for an archive with every item.
const char* sqlite_type(const Column& column) {
    static const CatalogItems items{};
    static const DiskKey key{};
    const ResultRow row{"", ExitStatus::ok, "", 0, 0, &items, &key};
    Scratch scratch{};
    switch (column.value(row, scratch).kind) {
    case ValueKind::number:
        return "INTEGER";
    case ValueKind::decimal:
        return "REAL";
    case ValueKind::text:
    case ValueKind::escaped:
    case ValueKind::flags:
        break;
    }
    return "TEXT";
}

}  // namespace

void append_sqlite_table(std::string& out) {
    out += "DROP TABLE IF EXISTS disks;\nCREATE TABLE disks (\n";
    const char* separator = "";
    for (const std::size_t id : CATALOG_COLUMNS.ids) {
        const Column& column = COLUMNS[id];
        out += separator;
        out += "  ";
        out += column.name;
        out += ' ';
        out += sqlite_type(column);
        if (column.source == Source::verdict) {
            out += " NOT NULL";
        }
        separator = ",\n";
    }
    // .import brings an empty cell in as an empty text: where there is no item, NULL.
    out += "\n);\nCREATE TRIGGER disks_without_items AFTER INSERT ON disks BEGIN\n  UPDATE disks SET\n";
    separator = "";
    for (const std::size_t id : CATALOG_COLUMNS.ids) {
        const Column& column = COLUMNS[id];
        if (column.source != Source::verdict) {
            out += separator;
            out += "    ";
            out += column.name;
            out += " = NULLIF(";
            out += column.name;
            out += ", '')";
            separator = ",\n";
        }
    }
    out += "\n  WHERE rowid = NEW.rowid;\nEND;\n";
}

namespace {

void append_header(std::string& out, std::span<const char* const> names) {
    const char* separator = "";
    for (const char* name : names) {
        out += separator;
        out += name;
        separator = ",";
    }
    out += CSV_RECORD_END;
}

}  // namespace

void append_csv_header(std::string& out, RowKind kind) { append_header(out, column_names(kind)); }

void append_row(std::string& out, const ResultRow& row, RowKind kind, OutputForm form) {
    const std::span<const std::size_t> ids = columns_of(kind, form);
    Scratch scratch{};
    const char* separator = "";
    switch (form) {
    case OutputForm::json: {
        JsonList object = open_json_object(out);
        for (const std::size_t id : ids) {
            const bool value = has_value(COLUMNS[id], row);
            if (value || COLUMNS[id].source != Source::items) {
                add_json_name(object, COLUMNS[id].name);
                if (value) {
                    append_json_value(out, COLUMNS[id].value(row, scratch));
                } else {
                    out += "null";
                }
            }
        }
        close_json(object);
        out += '\n';
        return;
    }
    case OutputForm::csv:
        for (const std::size_t id : ids) {
            out += separator;
            if (has_value(COLUMNS[id], row)) {
                append_csv_cell(out, COLUMNS[id].value(row, scratch));
            }
            separator = ",";
        }
        out += CSV_RECORD_END;
        return;
    case OutputForm::text:
        break;
    }
    // A text line has no empty reason field, so that a line without one reads as it always did.
    const auto shown = [&row](std::size_t id) {
        return has_text_field(COLUMNS[id], row) && (id != column("reason") || !row.reason.empty());
    };
    std::size_t fields = 0;
    for (std::size_t index = 0; index < ids.size(); ++index) {
        fields = shown(ids[index]) ? index + 1 : fields;
    }
    if (fields > 0 && ids[fields - 1] == column("message") && row.message.empty()) {
        --fields;
    }
    for (std::size_t index = 0; index < fields; ++index) {
        if (ids[index] == column("reason") && row.reason.empty()) {
            continue;
        }
        out += separator;
        if (has_value(COLUMNS[ids[index]], row)) {
            append_plain_value(out, COLUMNS[ids[index]].value(row, scratch));
        }
        separator = "\t";
    }
    out += '\n';
}

namespace {

constexpr const char* CHANGE_WORDS[CHANGE_KINDS + 4] = {
    "new",          "missing",           "moved",       "now-damaged",     "now-ok", "other-disk", "other-fault",
    "not-searched", "not-searched-then", "not-checked", "not-checked-then"};

// A column of the change rows: its value, or none.
struct ChangeColumn {
    const char* name;
    bool (*has_value)(const ChangeRow& row);
    ColumnValue (*value)(const ChangeRow& row);
};

ColumnValue escaped(std::string_view value) { return ColumnValue{ValueKind::escaped, 0, value, 0}; }

constexpr ChangeColumn CHANGE_COLUMNS[] = {
    {"change", [](const ChangeRow&) { return true; },
     [](const ChangeRow& row) { return text(change_word(row.change)); }},
    {"path", [](const ChangeRow&) { return true; }, [](const ChangeRow& row) { return escaped(row.path); }},
    {"status", [](const ChangeRow& row) { return row.found; }, [](const ChangeRow& row) { return number(row.status); }},
    {"message", [](const ChangeRow& row) { return row.found; },
     [](const ChangeRow& row) { return escaped(row.message); }},
    {"old_status", [](const ChangeRow& row) { return row.listed_before; },
     [](const ChangeRow& row) { return number(row.old_status); }},
    {"old_message", [](const ChangeRow& row) { return row.listed_before; },
     [](const ChangeRow& row) { return escaped(row.old_message); }},
    {"old_path", [](const ChangeRow& row) { return row.change == Change::moved; },
     [](const ChangeRow& row) { return escaped(row.old_path); }},
    // Last, so that every field before them stands where it stood before there were reasons.
    {"reason", [](const ChangeRow& row) { return row.found && !row.reason.empty(); },
     [](const ChangeRow& row) { return escaped(row.reason); }},
    {"old_reason", [](const ChangeRow& row) { return row.listed_before && !row.old_reason.empty(); },
     [](const ChangeRow& row) { return escaped(row.old_reason); }},
};

constexpr std::size_t CHANGE_COLUMN_COUNT = sizeof CHANGE_COLUMNS / sizeof CHANGE_COLUMNS[0];

constexpr std::array<const char*, CHANGE_COLUMN_COUNT> CHANGE_COLUMN_NAMES = [] {
    std::array<const char*, CHANGE_COLUMN_COUNT> names{};
    for (std::size_t index = 0; index < CHANGE_COLUMN_COUNT; ++index) {
        names[index] = CHANGE_COLUMNS[index].name;
    }
    return names;
}();

// The text lines keep the result lines' order, status before path, with the change in front.
constexpr std::array<std::size_t, CHANGE_COLUMN_COUNT> CHANGE_TEXT_FIELDS = {0, 2, 1, 3, 4, 5, 6, 7, 8};

}  // namespace

const char* change_word(Change change) { return CHANGE_WORDS[static_cast<std::size_t>(change)]; }

std::span<const char* const> change_column_names() { return CHANGE_COLUMN_NAMES; }

void append_change_csv_header(std::string& out) { append_header(out, CHANGE_COLUMN_NAMES); }

void append_change_row(std::string& out, const ChangeRow& row, OutputForm form) {
    switch (form) {
    case OutputForm::json: {
        JsonList object = open_json_object(out);
        for (const ChangeColumn& column : CHANGE_COLUMNS) {
            if (column.has_value(row)) {
                add_json_name(object, column.name);
                append_json_value(out, column.value(row));
            }
        }
        close_json(object);
        out += '\n';
        return;
    }
    case OutputForm::csv: {
        const char* separator = "";
        for (const ChangeColumn& column : CHANGE_COLUMNS) {
            out += separator;
            if (column.has_value(row)) {
                append_csv_cell(out, column.value(row));
            }
            separator = ",";
        }
        out += CSV_RECORD_END;
        return;
    }
    case OutputForm::text:
        break;
    }
    const auto shows_nothing = [&row](std::size_t field) {
        const ChangeColumn& column = CHANGE_COLUMNS[CHANGE_TEXT_FIELDS[field]];
        return !column.has_value(row) ||
               (column.value(row).kind == ValueKind::escaped && column.value(row).text.empty());
    };
    // The path is always there, so the fields up to it stay.
    std::size_t fields = CHANGE_TEXT_FIELDS.size();
    while (shows_nothing(fields - 1)) {
        --fields;
    }
    for (std::size_t index = 0; index < fields; ++index) {
        if (index != 0) {
            out += '\t';
        }
        const ChangeColumn& column = CHANGE_COLUMNS[CHANGE_TEXT_FIELDS[index]];
        if (column.has_value(row)) {
            append_plain_value(out, column.value(row));
        }
    }
    out += '\n';
}
