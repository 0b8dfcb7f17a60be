// SPDX-License-Identifier: MIT
#include "json_writer.h"

#include <charconv>

namespace {

// Appends brackets, names and commas straight to the caller's string. Each list's own `empty`
// flag, cleared by its first entry, decides whether a comma goes first, so nested lists do not
// disturb each other.
void start_entry(JsonList& list) {
    if (!list.empty) {
        list.out += ',';
    }
    list.empty = false;
}

}  // namespace

JsonList open_json_object(std::string& out) {
    out += '{';
    return JsonList{out, '}'};
}

JsonList open_json_array(std::string& out) {
    out += '[';
    return JsonList{out, ']'};
}

void add_json_name(JsonList& object, std::string_view name) {
    start_entry(object);
    object.out += '"';
    object.out += name;
    object.out += "\":";
}

void add_json_item(JsonList& array) { start_entry(array); }

void add_json_number(JsonList& object, std::string_view name, std::uint64_t number) {
    add_json_name(object, name);
    // The largest 64-bit number has 20 digits, so to_chars cannot run out of room here.
    char digits[24];
    object.out.append(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
}

JsonList open_json_member_object(JsonList& object, std::string_view name) {
    add_json_name(object, name);
    return open_json_object(object.out);
}

void close_json(JsonList& list) { list.out += list.close; }
