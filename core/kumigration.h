#pragma once

class QString;

// Schema version the program works with.
constexpr int kuSchemaVersion = 4;

// Runs one migration step (1 to 4): 0 when it succeeded, 6 for an unknown step,
// 13 when its SQL failed, with SQLite's result code and message in code and error (when
// given). Every step may run again without harm.
int migrateDatabase(int step, int* code = nullptr, QString* error = nullptr);

// Stored schema version; 0 when it cannot be read.
int databaseVersion();

// Brings the database to kuSchemaVersion; true only when the version read back
// afterwards is at least that, so an unreachable database (version 0) never passes.
// A failed step leaves its code and message as migrateDatabase does.
bool updateDatabaseSchema(int* code = nullptr, QString* error = nullptr);
