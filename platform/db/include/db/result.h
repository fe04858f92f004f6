#pragma once
// Results of the database layer: HRESULT-like integers, negative on failure. Nothing throws across
// this boundary; the failing driver's message is kept by the connection (Connection::LastError).
#include <cstdint>

// The ODBC headers bring their own Windows-like type names, so this layer's interface spells its
// types out instead of taking win/types.h; the values are the same.
namespace db {

using HRESULT = std::int32_t;
using LONG = std::int32_t;
using BOOL = std::int32_t;
using WORD = std::uint16_t;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
inline constexpr bool FAILED(HRESULT hr) { return hr < 0; }

inline constexpr HRESULT DB_S_ERRORSOCCURRED = 0x00040EDA;  // done, but some rows could not be read
inline constexpr HRESULT DB_E_ERRORSINCOMMAND = static_cast<HRESULT>(0x80040E14u);  // bad SQL
inline constexpr HRESULT DB_E_INTEGRITYVIOLATION =
    static_cast<HRESULT>(0x80040E2Fu);  // a constraint refused the value
inline constexpr HRESULT DB_E_NOTABLE = static_cast<HRESULT>(0x80040E37u);  // no such table
inline constexpr HRESULT DB_E_DUPLICATETABLEID =
    static_cast<HRESULT>(0x80040E3Fu);  // the table already exists
inline constexpr HRESULT DB_E_NOTCONNECTED =
    static_cast<HRESULT>(0x8004DB01u);  // no open connection (our own)

}  // namespace db
