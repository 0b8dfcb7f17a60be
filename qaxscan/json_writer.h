// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// JSON objects and arrays written as QaxScan's lines have them, without blanks: the
// writer puts the brackets and the commas between members, the caller the values.
// Names are the program's own and need no escape.

// An object or array being written to `out`.
struct JsonList {
    std::string& out;
    char close;         // '}' or ']'
    bool empty = true;  // nothing is in it yet
};

// Writes '{' and returns the object opened.
JsonList open_json_object(std::string& out);

// Writes '[' and returns the array opened.
JsonList open_json_array(std::string& out);

// Starts the member `name` of `object`: a comma after the one before, then "name":.
// Its value is the caller's to write next.
void add_json_name(JsonList& object, std::string_view name);

// Starts the next item of `array`: a comma after the one before.
void add_json_item(JsonList& array);

// Writes the member `name` of `object` with the value `number`.
void add_json_number(JsonList& object, std::string_view name, std::uint64_t number);

// Starts the member `name` of `object` as an object, and returns it opened.
JsonList open_json_member_object(JsonList& object, std::string_view name);

// Writes the closing bracket of `list`.
void close_json(JsonList& list);
