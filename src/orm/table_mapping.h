#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "base/result.h"
#include "orm/table_description.h"
#include "orm/time_text.h"
#include "orm/value.h"

// A record type declares its mapping with static members:
//
//   struct Employee {
//     std::int64_t Id = 0;
//     std::string Name;
//
//     static constexpr std::string_view kRecordName = "Employee";  // table `employee`
//     static constexpr auto kFields = std::tuple{
//         orm::Field{"Id", &Employee::Id},
//         orm::Field{"Name", &Employee::Name, "longtext not null"},
//     };
//   };
//
// An optional `static constexpr std::string_view kTableName` names the table directly.
// Field types: std::int64_t (BIGINT), double (DOUBLE), std::string (VARCHAR(255)), bool
// (BOOLEAN), orm::TimePoint (DATETIME(6), in UTC) and std::optional of any of them, which reads
// NULL as std::nullopt where the plain type reads it as its zero.
// Annotation words: a SQL type name, "not null", "null", "unique" (a unique index on the
// column) and "index" (a plain index); registering a model with any other word is refused.

namespace orm {

// Field maps one member of a record to a column: the field's name, which gives the column's
// name, the member, and an optional column annotation such as "longtext not null".
template <class Record, class Member>
struct Field {
  std::string_view name;
  Member Record::*member;
  std::string_view annotation = {};
};

// Deduction from the member pointer, for compilers without class template argument deduction
// for aggregates.
template <class Record, class Member>
Field(std::string_view, Member Record::*) -> Field<Record, Member>;
template <class Record, class Member>
Field(std::string_view, Member Record::*, std::string_view) -> Field<Record, Member>;

// FieldKind is the C++ type of a mapped field.
enum class FieldKind { kInteger, kFloat, kText, kBoolean, kTime };

// FieldSpec is a field as the mapping sees it, without its member.
struct FieldSpec {
  std::string_view name;
  FieldKind kind;
  std::string_view annotation;
};

// SnakeCase maps a record or field name to a table or column name: every ASCII capital becomes
// its lower-case letter, preceded by "_" unless it is the first character ("TestTable" gives
// "test_table").
std::string SnakeCase(std::string_view name);

// DescribeTable derives a table description from a record's fields. Without a column
// annotation an integer field is BIGINT, a double DOUBLE, a text VARCHAR(255), a bool BOOLEAN
// and a time point DATETIME(6), all allowing NULL. An annotation is split at blanks into words
// compared without regard to case: a SQL type name sets the type (without length), "null" after
// "not" forbids NULL, "null" otherwise allows it, "unique" and "index" ask for an index on the
// column; words it does not know are left to CheckAnnotations. The integer field named exactly
// "Id" becomes the auto-increment primary key, NOT NULL.
TableDescription DescribeTable(std::string table_name, std::span<const FieldSpec> fields);

// CheckAnnotations refuses fields whose annotation holds a word DescribeTable does not know,
// naming the record, the field and the first such word as written.
base::Result<void> CheckAnnotations(std::string_view record_name,
                                    std::span<const FieldSpec> fields);

// kIsOptional says whether a field type is a std::optional.
template <class Member>
inline constexpr bool kIsOptional = false;
template <class T>
inline constexpr bool kIsOptional<std::optional<T>> = true;

// KindOf is the kind of a field type; an optional field has its value type's kind.
template <class Member>
constexpr FieldKind KindOf() {
  if constexpr (kIsOptional<Member>) {
    return KindOf<typename Member::value_type>();
  } else if constexpr (std::is_same_v<Member, std::int64_t>) {
    return FieldKind::kInteger;
  } else if constexpr (std::is_same_v<Member, double>) {
    return FieldKind::kFloat;
  } else if constexpr (std::is_same_v<Member, bool>) {
    return FieldKind::kBoolean;
  } else if constexpr (std::is_same_v<Member, TimePoint>) {
    return FieldKind::kTime;
  } else {
    static_assert(
        std::is_same_v<Member, std::string>,
        "mapped fields are std::int64_t, double, std::string, bool, TimePoint or an optional");
    return FieldKind::kText;
  }
}

// FieldSpecs lists a record type's kFields without their members.
template <class Record>
std::vector<FieldSpec> FieldSpecs() {
  return std::apply(
      [](const auto&... field) {
        return std::vector<FieldSpec>{
            FieldSpec{field.name,
                      KindOf<std::remove_cvref_t<decltype(std::declval<Record>().*field.member)>>(),
                      field.annotation}...};
      },
      Record::kFields);
}

// DescribeTable derives the table description of a record type from its kFields, and its table
// name from kTableName or else from kRecordName by SnakeCase.
template <class Record>
TableDescription DescribeTable() {
  std::string table_name;
  if constexpr (requires { Record::kTableName; }) {
    table_name = Record::kTableName;
  } else {
    table_name = SnakeCase(Record::kRecordName);
  }
  return DescribeTable(std::move(table_name), FieldSpecs<Record>());
}

// CheckAnnotations checks the annotations of a record type's kFields.
template <class Record>
base::Result<void> CheckAnnotations() {
  return CheckAnnotations(Record::kRecordName, FieldSpecs<Record>());
}

// FieldValues reads a record's fields, in field order.
template <class Record>
std::vector<Value> FieldValues(const Record& record) {
  return std::apply(
      [&record](const auto&... field) {
        return std::vector<Value>{Value(record.*field.member)...};
      },
      Record::kFields);
}

}  // namespace orm
