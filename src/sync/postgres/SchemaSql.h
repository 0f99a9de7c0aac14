#pragma once

namespace karvel {

// The text of schema.sql, built in.
extern const char* const postgresSchemaSql;

} // namespace karvel
