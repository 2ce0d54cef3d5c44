/*
 * Derives a table description from a record's field list: snake-case names, a default SQL type per
 * field kind, then the changes an annotation asks for. ApplyAnnotation does the parsing for both
 * public entry points. DescribeTable keeps its effect on the column and ignores unknown words,
 * while CheckAnnotations discards the column and reports the first unknown word. A misspelt
 * annotation therefore shows up only through CheckAnnotations.
 */
#include "orm/table_mapping.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "base/ascii.h"

namespace orm {
namespace {

// The SQL type names an annotation may give.
constexpr std::array<std::string_view, 32> kTypeNames = {
    "BIT",       "TINYINT",  "SMALLINT",   "MEDIUMINT",  "INT",      "INTEGER",  "BIGINT",
    "BOOL",      "BOOLEAN",  "DECIMAL",    "FLOAT",      "DOUBLE",   "REAL",     "CHAR",
    "VARCHAR",   "TINYTEXT", "TEXT",       "MEDIUMTEXT", "LONGTEXT", "BINARY",   "VARBINARY",
    "TINYBLOB",  "BLOB",     "MEDIUMBLOB", "LONGBLOB",   "DATE",     "DATETIME", "TIME",
    "TIMESTAMP", "YEAR",     "JSON",       "ENUM",
};

// The words are views into text and must not outlive it. Runs of blanks count as one separator:
// "not  null " gives "not" and "null".
std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && base::IsOws(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !base::IsOws(text[i])) ++i;
    // After trailing blanks start equals i at the end of the text; the test keeps an empty word
    // out.
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

SqlType DefaultType(FieldKind kind) {
  switch (kind) {
    case FieldKind::kInteger:
      return {"BIGINT", 0};
    case FieldKind::kFloat:
      return {"DOUBLE", 0};
    case FieldKind::kBoolean:
      return {"BOOLEAN", 0};
    case FieldKind::kTime:
      return {"DATETIME", 6};
    case FieldKind::kText:
      break;
  }
  // Text fields arrive here through the break, and so would a kind outside the enumeration.
  return {"VARCHAR", 255};
}

// ApplyAnnotation sets the column from the annotation's words and returns the first word it
// does not know, as written, or nullopt.
std::optional<std::string_view> ApplyAnnotation(std::string_view annotation,
                                                ColumnDescription& column) {
  std::optional<std::string_view> unknown;
  std::string previous;
  for (const std::string_view written : Words(annotation)) {
    std::string word = base::ToUpper(written);
    if (std::find(kTypeNames.begin(), kTypeNames.end(), word) != kTypeNames.end()) {
      // The whole type is replaced, so a default length goes as well: "text" turns VARCHAR with
      // 255 into TEXT with 0. A word such as "varchar(40)" matches no name in the list and counts
      // as unknown.
      column.type = {word, 0};
    } else if (word == "NULL") {
      // "not null" comes as two words: NOT does nothing by itself, and NULL looks back at the word
      // just before it. In "not unique null" that word is UNIQUE, so the column stays nullable.
      column.nullable = previous != "NOT";
    } else if (word == "UNIQUE") {
      column.unique = true;
    } else if (word == "INDEX") {
      column.indexed = true;
    } else if (word != "NOT" && !unknown) {
      // Only the first unknown word is kept, in its original case for the error message, and the
      // loop goes on so that later known words still apply.
      unknown = written;
    }
    previous = std::move(word);
  }
  return unknown;
}

}  // namespace

// Each ASCII capital after the first character starts a new part, even within a run of capitals:
// "AuthorName" gives "author_name", "UserID" gives "user_i_d".
std::string SnakeCase(std::string_view name) {
  std::string snake;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c >= 'A' && c <= 'Z') {
      if (i > 0) snake.push_back('_');
      snake.push_back(base::ToLower(c));
    } else {
      snake.push_back(c);
    }
  }
  return snake;
}

TableDescription DescribeTable(std::string table_name, std::span<const FieldSpec> fields) {
  TableDescription table{std::move(table_name), {}};
  for (const FieldSpec& field : fields) {
    ColumnDescription& column = table.columns.emplace_back();
    column.name = SnakeCase(field.name);
    column.type = DefaultType(field.kind);
    // This must follow the default type, which would otherwise overwrite a type named in the
    // annotation.
    ApplyAnnotation(field.annotation, column);
  }
  // The key is settled after the annotations, so "null" on the Id field cannot make it nullable.
  // The match is exact and needs an integer field; without one the table has no primary key.
  // columns[i] belongs to fields[i] because the loop above added one column per field.
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].name == "Id" && fields[i].kind == FieldKind::kInteger) {
      ColumnDescription& id = table.columns[i];
      id.primary_key = true;
      id.auto_increment = true;
      id.nullable = false;
      break;
    }
  }
  return table;
}

base::Result<void> CheckAnnotations(std::string_view record_name,
                                    std::span<const FieldSpec> fields) {
  for (const FieldSpec& field : fields) {
    // A fresh column takes the settings and is thrown away; only the returned word matters here.
    ColumnDescription scratch;
    if (const auto unknown = ApplyAnnotation(field.annotation, scratch)) {
      return base::Error{"orm: model " + std::string(record_name) + " refused: field " +
                         std::string(field.name) + ": unknown annotation word \"" +
                         std::string(*unknown) +
                         "\" (known: a SQL type name, not null, null, unique, index)"};
    }
  }
  return {};
}

}  // namespace orm
