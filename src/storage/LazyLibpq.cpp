// The PostgreSQL client library is loaded when the network version first uses it, not when the
// program starts: with its own dependencies (Kerberos, LDAP, TLS) it adds about 30 ms of processor
// time to every start, which the file version never needs. Each libpq function the program calls
// is defined here and forwards to the library, opened on the first call.

#include "storage/LazyLibpq.h"

#include <libpq-fe.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace {

// What the one load attempt produced: the handle, or the loader's message when the handle is null.
struct Loaded
{
    void *library = nullptr;
    QString error;
};

const Loaded &Load()
{
    // A function-local static is initialised once, even with several threads, so dlopen runs at
    // most once and a failure is remembered rather than retried.
    static const Loaded loaded = [] {
        Loaded result;
        // RTLD_NOW resolves all of the library's symbols at load, so a missing dependency fails
        // here and not at some later call. RTLD_LOCAL keeps its symbols out of the global
        // namespace, where they would meet the forwarders below of the same names.
        result.library = dlopen("libpq.so.5", RTLD_NOW | RTLD_LOCAL);
        if (result.library == nullptr)
            result.error = QString::fromLocal8Bit(dlerror());
        return result;
    }();
    return loaded;
}

// Used only by the forwarders, which have no way to report failure, so a library that cannot be
// loaded ends the program with the loader's message.
void *Library()
{
    const Loaded &loaded = Load();
    if (loaded.library == nullptr) {
        std::fprintf(stderr, "The PostgreSQL client library cannot be loaded: %s\n", qPrintable(loaded.error));
        std::abort();
    }
    return loaded.library;
}

// The library's own function: dlsym on its handle searches the library first, never these
// forwarders.
template <typename Function>
Function Resolve(const char *name)
{
    // Any libpq function the library lacks also ends the program, on the first call that needs it.
    void *found = dlsym(Library(), name);
    if (found == nullptr) {
        std::fprintf(stderr, "The PostgreSQL client library lacks %s\n", name);
        std::abort();
    }
    return reinterpret_cast<Function>(found);
}

} // namespace

// Unlike the forwarders, this never aborts: it shares the same single load attempt and only
// reports its outcome.
bool LibpqAvailable(QString *why)
{
    const Loaded &loaded = Load();
    if (why != nullptr)
        *why = loaded.error;
    return loaded.library != nullptr;
}

// Defines an extern "C" function with libpq's exact name and signature. Its static local resolves
// the real function on the first call only, and each later call jumps straight to it.
#define QELVARO_FORWARD(Result, name, parameters, arguments)                                                           \
    extern "C" Result name parameters                                                                                  \
    {                                                                                                                  \
        static const auto library = Resolve<Result(*) parameters>(#name);                                              \
        return library arguments;                                                                                      \
    }

// Each line below provides one libpq function under its own name, so the rest of the program calls
// libpq as usual without linking the library.
QELVARO_FORWARD(PGconn *, PQconnectdb, (const char *conninfo), (conninfo))
QELVARO_FORWARD(void, PQfinish, (PGconn * conn), (conn))
QELVARO_FORWARD(void, PQreset, (PGconn * conn), (conn))
QELVARO_FORWARD(ConnStatusType, PQstatus, (const PGconn *conn), (conn))
QELVARO_FORWARD(PGTransactionStatusType, PQtransactionStatus, (const PGconn *conn), (conn))
QELVARO_FORWARD(char *, PQerrorMessage, (const PGconn *conn), (conn))
QELVARO_FORWARD(char *, PQhost, (const PGconn *conn), (conn))
QELVARO_FORWARD(char *, PQdb, (const PGconn *conn), (conn))
QELVARO_FORWARD(int, PQsslInUse, (PGconn * conn), (conn))
QELVARO_FORWARD(int, PQsetClientEncoding, (PGconn * conn, const char *encoding), (conn, encoding))
QELVARO_FORWARD(PQnoticeProcessor, PQsetNoticeProcessor, (PGconn * conn, PQnoticeProcessor proc, void *arg),
                (conn, proc, arg))
QELVARO_FORWARD(PGresult *, PQexec, (PGconn * conn, const char *query), (conn, query))
QELVARO_FORWARD(PGresult *, PQprepare,
                (PGconn * conn, const char *stmtName, const char *query, int nParams, const Oid *paramTypes),
                (conn, stmtName, query, nParams, paramTypes))
QELVARO_FORWARD(PGresult *, PQdescribePrepared, (PGconn * conn, const char *stmt), (conn, stmt))
QELVARO_FORWARD(PGresult *, PQexecPrepared,
                (PGconn * conn, const char *stmtName, int nParams, const char *const *paramValues,
                 const int *paramLengths, const int *paramFormats, int resultFormat),
                (conn, stmtName, nParams, paramValues, paramLengths, paramFormats, resultFormat))
QELVARO_FORWARD(void, PQclear, (PGresult * res), (res))
QELVARO_FORWARD(ExecStatusType, PQresultStatus, (const PGresult *res), (res))
QELVARO_FORWARD(char *, PQresultErrorField, (const PGresult *res, int fieldcode), (res, fieldcode))
QELVARO_FORWARD(char *, PQcmdTuples, (PGresult * res), (res))
QELVARO_FORWARD(int, PQntuples, (const PGresult *res), (res))
QELVARO_FORWARD(int, PQnfields, (const PGresult *res), (res))
QELVARO_FORWARD(int, PQnparams, (const PGresult *res), (res))
QELVARO_FORWARD(Oid, PQparamtype, (const PGresult *res, int param_num), (res, param_num))
QELVARO_FORWARD(char *, PQfname, (const PGresult *res, int field_num), (res, field_num))
QELVARO_FORWARD(Oid, PQftype, (const PGresult *res, int field_num), (res, field_num))
QELVARO_FORWARD(char *, PQgetvalue, (const PGresult *res, int tup_num, int field_num), (res, tup_num, field_num))
QELVARO_FORWARD(int, PQgetlength, (const PGresult *res, int tup_num, int field_num), (res, tup_num, field_num))
QELVARO_FORWARD(int, PQgetisnull, (const PGresult *res, int tup_num, int field_num), (res, tup_num, field_num))
QELVARO_FORWARD(void, PQfreemem, (void *ptr), (ptr))
QELVARO_FORWARD(unsigned char *, PQunescapeBytea, (const unsigned char *strtext, size_t *retbuflen),
                (strtext, retbuflen))
