/*
 * Runs one prepared statement through the client's non-blocking calls, waiting on the socket
 * whenever a call suspends. Run first has Execute bind and send the parameters, then has ReadRows
 * copy the rows out as text if the statement yields columns. The parameter binds and result
 * buffers belong to the object and are overwritten by the next run, so runs of one statement must
 * not overlap. Failed client calls are reported with the statement's own message and error number,
 * except when no statement handle could be made.
 */
#include "orm/mysql/prepared_statement.h"

#include <errmsg.h>

#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "orm/mysql/non_blocking_call.h"

namespace orm {
namespace {

// Large enough for any number or date as text.
constexpr unsigned long kBufferSize = 64;

// The bind keeps pointers into the visited value, not a copy, so the parameters must stay in place
// until the execution has ended.
void Bind(const Value& value, MYSQL_BIND& bind) {
  std::visit(
      [&bind](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::nullptr_t>) {
          bind.buffer_type = MYSQL_TYPE_NULL;
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          bind.buffer_type = MYSQL_TYPE_LONGLONG;
          bind.buffer = const_cast<std::int64_t*>(&v);
        } else if constexpr (std::is_same_v<T, double>) {
          bind.buffer_type = MYSQL_TYPE_DOUBLE;
          bind.buffer = const_cast<double*>(&v);
        } else {
          // The length is given explicitly, so text may hold zero bytes and needs no terminator.
          bind.buffer_type = MYSQL_TYPE_STRING;
          bind.buffer = const_cast<char*>(v.data());
          bind.buffer_length = v.size();
        }
      },
      value.Get());
}

struct MetadataDeleter {
  void operator()(MYSQL_RES* result) const { mysql_free_result(result); }
};

}  // namespace

base::Result<std::unique_ptr<PreparedStatement>> PreparedStatement::Prepare(MYSQL* mysql,
                                                                            std::string_view sql) {
  MYSQL_STMT* statement = mysql_stmt_init(mysql);
  if (statement == nullptr)
    return base::Error{mysql_error(mysql), static_cast<int>(mysql_errno(mysql))};
  // Owned from here on: when preparing fails, the destructor closes the handle, after the error to
  // return has been built from it.
  std::unique_ptr<PreparedStatement> prepared(new PreparedStatement(mysql, statement));
  int failed = 0;
  RunNonBlocking(
      mysql, [&] { return mysql_stmt_prepare_start(&failed, statement, sql.data(), sql.size()); },
      [&](int ready) { return mysql_stmt_prepare_cont(&failed, statement, ready); });
  if (failed) return prepared->LastError();
  return prepared;
}

// Closing may wait on the socket like any other call; its failure is dropped, since a destructor
// has no way to report it.
PreparedStatement::~PreparedStatement() {
  my_bool failed = 0;
  RunNonBlocking(
      mysql_, [&] { return mysql_stmt_close_start(&failed, statement_); },
      [&](int ready) { return mysql_stmt_close_cont(&failed, statement_, ready); });
}

base::Error PreparedStatement::LastError() const {
  return base::Error{mysql_stmt_error(statement_), static_cast<int>(mysql_stmt_errno(statement_))};
}

base::Result<StatementResult> PreparedStatement::Run(std::span<const Value> params) {
  if (base::Result<void> executed = Execute(params); !executed) return executed.Err();
  const std::unique_ptr<MYSQL_RES, MetadataDeleter> metadata(
      mysql_stmt_result_metadata(statement_));
  // Missing metadata means either a statement without a result set, such as an UPDATE, or a
  // failure to obtain it. The field count tells them apart: 0 is the former.
  if (metadata == nullptr) {
    if (mysql_stmt_field_count(statement_) != 0) return LastError();
    return StatementResult{
        {}, mysql_stmt_affected_rows(statement_), mysql_stmt_insert_id(statement_)};
  }
  base::Result<Rows> rows = ReadRows(metadata.get());
  // The rows are copied out; the client's stored copy is freed until the next execution.
  mysql_stmt_free_result(statement_);
  // Tested only after the stored result is freed, so a failed read releases it too; ReadRows has
  // already taken its error by then.
  if (!rows) return rows.Err();
  return StatementResult{std::move(rows).Value(), 0};
}

base::Result<void> PreparedStatement::Execute(std::span<const Value> params) {
  // The bind call takes a bare array pointer without a count, so too few values would make the
  // client read past the end of the array.
  const unsigned long expected = mysql_stmt_param_count(statement_);
  if (expected != params.size()) {
    return base::Error{"orm: the statement has " + std::to_string(expected) + " placeholders but " +
                       std::to_string(params.size()) + " values were given"};
  }
  // Every bind starts zeroed, because the last run may have left another type or a stale pointer
  // in the same place.
  param_binds_.assign(params.size(), MYSQL_BIND{});
  for (std::size_t i = 0; i < params.size(); ++i) Bind(params[i], param_binds_[i]);
  if (!param_binds_.empty() && mysql_stmt_bind_param(statement_, param_binds_.data())) {
    return LastError();
  }

  int failed = 0;
  RunNonBlocking(
      mysql_, [&] { return mysql_stmt_execute_start(&failed, statement_); },
      [&](int ready) { return mysql_stmt_execute_cont(&failed, statement_, ready); });
  if (failed) return LastError();
  return {};
}

// ReadRows stores the result set on the client and reads every row, each column as text.
base::Result<Rows> PreparedStatement::ReadRows(MYSQL_RES* metadata) {
  Rows rows;
  const unsigned int count = mysql_num_fields(metadata);
  const MYSQL_FIELD* fields = mysql_fetch_fields(metadata);
  for (unsigned int i = 0; i < count; ++i) rows.columns.emplace_back(fields[i].name);

  // Storing takes the whole result off the wire, which frees the connection for other commands and
  // lets a column be fetched a second time.
  int failed = 0;
  RunNonBlocking(
      mysql_, [&] { return mysql_stmt_store_result_start(&failed, statement_); },
      [&](int ready) { return mysql_stmt_store_result_cont(&failed, statement_, ready); });
  if (failed) return LastError();

  // Each value is fetched as text into a buffer that holds any number; a longer value is
  // fetched again into a text of the length the first fetch reported.
  // A statement's columns may change between runs when its table is altered.
  result_.text.resize(count * kBufferSize);
  // All four buffers get their size before any address in them is taken; resizing later could move
  // them and leave the binds dangling.
  result_.binds.assign(count, MYSQL_BIND{});
  result_.lengths.resize(count);
  result_.nulls.resize(count);
  std::vector<MYSQL_BIND>& binds = result_.binds;
  for (unsigned int i = 0; i < count; ++i) {
    binds[i].buffer_type = MYSQL_TYPE_STRING;
    // Each column has its own 64 bytes of the shared text: column 2 starts at offset 128.
    binds[i].buffer = result_.text.data() + i * kBufferSize;
    binds[i].buffer_length = kBufferSize;
    binds[i].length = &result_.lengths[i];
    binds[i].is_null = &result_.nulls[i];
  }
  if (mysql_stmt_bind_result(statement_, binds.data())) return LastError();
  const std::vector<unsigned long>& lengths = result_.lengths;
  const std::vector<my_bool>& nulls = result_.nulls;

  for (;;) {
    int fetched = 0;
    RunNonBlocking(
        mysql_, [&] { return mysql_stmt_fetch_start(&fetched, statement_); },
        [&](int ready) { return mysql_stmt_fetch_cont(&fetched, statement_, ready); });
    if (fetched == MYSQL_NO_DATA) break;
    // Truncation is no failure here: it says that some column outgrew its buffer, and the lengths
    // show which.
    if (fetched != 0 && fetched != MYSQL_DATA_TRUNCATED) return LastError();
    std::vector<std::optional<std::string>>& row = rows.rows.emplace_back(count);
    for (unsigned int i = 0; i < count; ++i) {
      // A null column keeps the empty optional its row was created with, which sets it apart from
      // an empty string.
      if (nulls[i]) continue;
      // The length is that of the full value even when only part of it fitted: 64 bytes are
      // complete in the buffer, 65 need the second fetch.
      if (lengths[i] <= kBufferSize) {
        row[i].emplace(static_cast<const char*>(binds[i].buffer), lengths[i]);
        continue;
      }
      std::string& text = row[i].emplace(lengths[i], '\0');
      MYSQL_BIND column{};
      unsigned long length = 0;
      column.buffer_type = MYSQL_TYPE_STRING;
      column.buffer = text.data();
      column.buffer_length = text.size();
      column.length = &length;
      // Reads the column again from offset 0 of the current row, so it has to happen before the
      // next fetch moves on.
      if (mysql_stmt_fetch_column(statement_, &column, i, 0)) return LastError();
    }
  }
  return rows;
}

}  // namespace orm
