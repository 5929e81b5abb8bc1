#pragma once
#include "gateway/SqlDatabase.h"

// Brings the schema up to this program's version, one numbered migration per
// transaction; several gateways starting at once apply each one once. Throws
// EStoreError, also for a database made by a newer gateway.
void ApplyMigrations(TSqlDatabase& db, std::time_t now);

int LatestSchemaVersion();
