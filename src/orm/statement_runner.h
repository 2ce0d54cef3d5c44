#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

#include "base/result.h"
#include "orm/keyset.h"
#include "orm/keyset_query.h"
#include "orm/mapping_cache.h"
#include "orm/record_row.h"
#include "orm/rows.h"
#include "orm/statement_result.h"
#include "orm/table_mapping.h"
#include "orm/value.h"

namespace orm {

// StatementRunner runs prepared statements and reads and writes mapped records with them. Every
// value is bound to a "?" placeholder; table and column names come from the mapping. Where the
// statements run is the subclass's: DatabaseEngine has its back end lend a connection for each,
// Transaction runs them all on the one connection it holds.
class StatementRunner {
 public:
  StatementRunner(const StatementRunner&) = delete;
  StatementRunner& operator=(const StatementRunner&) = delete;
  virtual ~StatementRunner() = default;

  // Table returns the table description of a record type, derived on first use and then served
  // from the mapping cache.
  template <class Record>
  const TableDescription& Table() {
    return Mapped<Record>().table;
  }

  // Exec runs a prepared statement with the values bound to its "?" placeholders in order and
  // returns the number of rows it changed.
  base::Result<std::uint64_t> Exec(std::string_view sql, std::span<const Value> params);
  template <Bindable... Params>
  base::Result<std::uint64_t> Exec(std::string_view sql, const Params&... params) {
    const std::array<Value, sizeof...(Params)> values = {Value(params)...};
    return Exec(sql, std::span<const Value>(values));
  }

  // Query runs a prepared statement with the values bound to its "?" placeholders in order and
  // returns its result set.
  base::Result<Rows> Query(std::string_view sql, std::span<const Value> params);
  template <Bindable... Params>
  base::Result<Rows> Query(std::string_view sql, const Params&... params) {
    const std::array<Value, sizeof...(Params)> values = {Value(params)...};
    return Query(sql, std::span<const Value>(values));
  }

  // UpdateRows sets, in the row whose primary key equals the record's, every column whose field
  // is not zero, with one prepared UPDATE, and returns the number of rows changed. When every
  // field is zero the statement has nothing to set and the server refuses it.
  template <class Record>
  base::Result<std::uint64_t> UpdateRows(const Record& record) {
    if (base::Result<void> ready = Ready(typeid(Record)); !ready) return std::move(ready).Err();
    return UpdateRow(Table<Record>(), FieldValues(record));
  }

  // Insert adds the record as a new row and returns the AUTO_INCREMENT value the server gave
  // it, which it also sets in the record's primary-key field. A zero key is left for the server
  // to choose; any other is inserted as it stands.
  template <class Record>
  base::Result<std::int64_t> Insert(Record& record) {
    if (base::Result<void> ready = Ready(typeid(Record)); !ready) return std::move(ready).Err();
    const TableDescription& table = Table<Record>();
    base::Result<std::int64_t> id = InsertRow(table, FieldValues(record));
    if (id && *id != 0) SetPrimaryKey(table, record, *id);
    return id;
  }

  // Get reads the record whose primary key is id, or nullopt when there is none.
  template <class Record>
  base::Result<std::optional<Record>> Get(std::int64_t id) {
    if (base::Result<void> ready = Ready(typeid(Record)); !ready) return std::move(ready).Err();
    const Mapping& mapping = Mapped<Record>();
    const TableDescription& table = mapping.table;
    base::Result<Rows> rows = SelectByKey(mapping, id);
    if (!rows) return rows.Err();
    if (rows->rows.empty()) return std::optional<Record>();
    base::Result<Record> record = RecordFromRow<Record>(table, rows->rows.front());
    if (!record) return record.Err();
    return std::optional<Record>(std::move(record).Value());
  }

  // Find reads the records of the rows where_text selects, in the order it gives. where_text
  // is what follows WHERE, with "?" for the values bound in order ("`author` = ? ORDER BY `id`
  // DESC LIMIT ?"); an empty text selects every row.
  template <class Record, Bindable... Params>
  base::Result<std::vector<Record>> Find(std::string_view where_text, const Params&... params) {
    const std::array<Value, sizeof...(Params)> values = {Value(params)...};
    return Find<Record>(where_text, std::span<const Value>(values));
  }
  template <class Record>
  base::Result<std::vector<Record>> Find(std::string_view where_text,
                                         std::span<const Value> params) {
    if (base::Result<void> ready = Ready(typeid(Record)); !ready) return std::move(ready).Err();
    const TableDescription& table = Table<Record>();
    base::Result<Rows> rows = SelectRows(table, where_text, params);
    if (!rows) return rows.Err();
    return RecordsFromRows<Record>(table, rows->rows);
  }

  // Page reads one page of the records condition selects, by primary key as the keyset asks
  // (see Keyset). condition is what follows WHERE, without ORDER BY or LIMIT, with "?" for the
  // values bound in order ("`author` = ?"); empty, or left out, it selects every record. One
  // statement reads the page and tells whether pages lie on either side; a COUNT(*) follows
  // only when the total is asked for. The key is read from the cursor on, never skipped
  // through, so a page far down costs what the first one does.
  template <class Record>
  base::Result<KeysetPage<Record>> Page(const Keyset& keyset) {
    return Page<Record>(keyset, "", std::span<const Value>());
  }
  template <class Record, Bindable... Params>
  base::Result<KeysetPage<Record>> Page(const Keyset& keyset, std::string_view condition,
                                        const Params&... params) {
    const std::array<Value, sizeof...(Params)> values = {Value(params)...};
    return Page<Record>(keyset, condition, std::span<const Value>(values));
  }
  template <class Record>
  base::Result<KeysetPage<Record>> Page(const Keyset& keyset, std::string_view condition,
                                        std::span<const Value> params) {
    if (base::Result<void> ready = Ready(typeid(Record)); !ready) return std::move(ready).Err();
    const TableDescription& table = Table<Record>();
    base::Result<KeysetRows> rows = SelectKeyset(table, keyset, condition, params);
    if (!rows) return rows.Err();
    base::Result<std::vector<Record>> records = RecordsFromRows<Record>(table, rows->rows);
    if (!records) return records.Err();
    return KeysetPage<Record>{std::move(records).Value(), rows->before, rows->after, rows->total};
  }

  // Delete removes the row whose primary key is id and returns the number of rows removed.
  template <class Record>
  base::Result<std::uint64_t> Delete(std::int64_t id) {
    if (base::Result<void> ready = Ready(typeid(Record)); !ready) return std::move(ready).Err();
    return DeleteRow(Table<Record>(), id);
  }

  // Count returns the number of rows where_text selects, as Find reads them; an empty text
  // counts every row.
  template <class Record, Bindable... Params>
  base::Result<std::uint64_t> Count(std::string_view where_text, const Params&... params) {
    const std::array<Value, sizeof...(Params)> values = {Value(params)...};
    return Count<Record>(where_text, std::span<const Value>(values));
  }
  template <class Record>
  base::Result<std::uint64_t> Count(std::string_view where_text, std::span<const Value> params) {
    if (base::Result<void> ready = Ready(typeid(Record)); !ready) return std::move(ready).Err();
    return CountRows(Table<Record>(), where_text, params);
  }

 protected:
  StatementRunner() = default;

  // Run prepares sql, executes it with params and reads its whole result.
  virtual base::Result<StatementResult> Run(std::string_view sql,
                                            std::span<const Value> params) = 0;
  // Mappings is the cache of the record types' table descriptions.
  virtual MappingCache& Mappings() = 0;
  // Ready returns once the record type's table may be used: an engine first synchronises a
  // model whose table it could not synchronise at registration; see ModelRegistry::Ready.
  virtual base::Result<void> Ready(std::type_index record) = 0;

 private:
  base::Result<KeysetRows> SelectKeyset(const TableDescription& table, const Keyset& keyset,
                                        std::string_view condition, std::span<const Value> params);
  base::Result<std::uint64_t> UpdateRow(const TableDescription& table,
                                        const std::vector<Value>& values);
  base::Result<std::int64_t> InsertRow(const TableDescription& table,
                                       const std::vector<Value>& values);
  // Mapped is the record type's mapping: its table and its statement texts.
  template <class Record>
  const Mapping& Mapped() {
    return Mappings().Get(typeid(Record), &DescribeTable<Record>);
  }

  base::Result<Rows> SelectByKey(const Mapping& mapping, std::int64_t id);
  base::Result<Rows> SelectRows(const TableDescription& table, std::string_view where_text,
                                std::span<const Value> params);
  base::Result<std::uint64_t> DeleteRow(const TableDescription& table, std::int64_t id);
  base::Result<std::uint64_t> CountRows(const TableDescription& table, std::string_view where_text,
                                        std::span<const Value> params);
};

}  // namespace orm
