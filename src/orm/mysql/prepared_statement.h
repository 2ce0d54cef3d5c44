#pragma once

#include <mysql.h>

#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "orm/statement_result.h"
#include "orm/value.h"

namespace orm {

// PreparedStatement is one statement prepared on a connection's server, which may be executed
// any number of times; it is closed on the server when it goes, so it must go before its
// connection is closed.
class PreparedStatement {
 public:
  // Prepare prepares sql on the connection's server.
  static base::Result<std::unique_ptr<PreparedStatement>> Prepare(MYSQL* mysql,
                                                                  std::string_view sql);
  ~PreparedStatement();
  PreparedStatement(const PreparedStatement&) = delete;
  PreparedStatement& operator=(const PreparedStatement&) = delete;

  // Run executes the statement with params bound to its placeholders in order and reads its
  // whole result.
  base::Result<StatementResult> Run(std::span<const Value> params);

 private:
  PreparedStatement(MYSQL* mysql, MYSQL_STMT* statement) : mysql_(mysql), statement_(statement) {}

  base::Error LastError() const;
  base::Result<void> Execute(std::span<const Value> params);
  base::Result<Rows> ReadRows(MYSQL_RES* metadata);

  // ResultBuffers are what each column of a row is fetched into, as text.
  struct ResultBuffers {
    std::vector<char> text;
    std::vector<MYSQL_BIND> binds;
    std::vector<unsigned long> lengths;
    std::vector<my_bool> nulls;
  };

  MYSQL* mysql_;
  MYSQL_STMT* statement_;
  // Kept from run to run, so that a run allocates nothing for its binds.
  std::vector<MYSQL_BIND> param_binds_;
  ResultBuffers result_;
};

}  // namespace orm
