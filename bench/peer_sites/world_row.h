// WorldRow: one row of the table world by id, over a connection of the calling thread's own
// (Connector/C has no pool; the sites serve a request on one thread, so one each suffices).
#pragma once

#include <mariadb/mysql.h>

#include <optional>
#include <string>

#include "site_settings.h"

namespace peer_site {

struct World {
  long long id = 0;
  long long random_number = 0;
};

inline MYSQL* ThreadConnection() {
  thread_local MYSQL* connection = nullptr;
  if (connection != nullptr) return connection;
  MYSQL* fresh = mysql_init(nullptr);
  if (mysql_real_connect(fresh, Env("DB_HOST").c_str(), Env("DB_USER").c_str(),
                         Env("DB_PASSWORD").c_str(), Env("DB_NAME").c_str(),
                         std::stoi(Env("DB_PORT")), nullptr, 0) == nullptr) {
    std::fprintf(stderr, "connect: %s\n", mysql_error(fresh));
    mysql_close(fresh);
    return nullptr;
  }
  return connection = fresh;
}

// Query is the row of id, std::nullopt when there is none; error is set when the read failed.
inline std::optional<World> Query(long long id, std::string& error) {
  MYSQL* connection = ThreadConnection();
  if (connection == nullptr) {
    error = "no database connection";
    return std::nullopt;
  }
  const std::string sql = "SELECT id, random_number FROM world WHERE id = " + std::to_string(id);
  if (mysql_real_query(connection, sql.data(), sql.size()) != 0) {
    error = mysql_error(connection);
    return std::nullopt;
  }
  MYSQL_RES* result = mysql_store_result(connection);
  if (result == nullptr) {
    error = mysql_error(connection);
    return std::nullopt;
  }
  std::optional<World> row;
  if (MYSQL_ROW fields = mysql_fetch_row(result)) {
    row = World{std::stoll(fields[0]), std::stoll(fields[1])};
  }
  mysql_free_result(result);
  return row;
}

inline std::string Json(const World& row) {
  return "{\"id\":" + std::to_string(row.id) +
         ",\"randomNumber\":" + std::to_string(row.random_number) + "}";
}

}  // namespace peer_site
