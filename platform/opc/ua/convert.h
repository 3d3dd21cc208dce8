#pragma once
// Between OPC UA and what the OPC transport hands up and down: status codes
// as quality words and result codes, the built-in types as variant types,
// values both ways, DateTime as FILETIME and as a date.

#include "platform/opc/types.h"
#include "platform/opc/ua/types.h"

namespace orv::opc::ua {

// The quality word of a status: each listed code its own quality, any other
// code the quality of its severity (good 0xC0, uncertain 0x40, bad 0x00).
Quality QualityFromStatus(StatusCode status);
// The status a written quality stands for (the same table backwards).
StatusCode StatusFromQuality(Quality quality);
// A status as a result code: Good is S_OK, any other its own code.
HRESULT HresultFromStatus(StatusCode status);

// The variant type of a built-in type: Boolean VT_BOOL, Byte VT_UI1, Int16
// VT_I2, Int32 VT_I4, UInt32 VT_UI4, Int64 VT_I8, UInt64 VT_UI8, Float
// VT_R4, Double VT_R8, String VT_BSTR; the kinds our variant has no type of
// their own for in the next wider one: SByte VT_I2, UInt16 VT_I4, DateTime
// VT_R8 holding the date (days since 1899-12-30, as a date variant holds it).
// Arrays of Float VT_R4 | VT_ARRAY, of Int32 and the smaller integers
// VT_I4 | VT_ARRAY. VT_EMPTY for everything else.
orv::com::VarType VarTypeOf(BuiltinType type, bool array);
// The built-in type of a standard data type's node id (i=1 ... i=13 and the
// common subtypes of Double, DateTime, UInt32 and String); Null for others.
BuiltinType BuiltinOfDataType(const NodeId& dataType);

// The date of a DateTime (a FILETIME), in days since 1899-12-30, and back.
double DateOf(DateTime t);
DateTime DateTimeOf(double days);

// A value as the transport hands it up; false when its type has no variant type.
bool ToComVariant(const Variant& value, orv::com::Variant& out);
// A value to write as the built-in type the node holds (an array when array):
// S_OK, OPC_E_BADTYPE when it does not convert, OPC_E_RANGE when it does not fit.
HRESULT FromComVariant(const orv::com::Variant& value, BuiltinType type, bool array, Variant& out);

}  // namespace orv::opc::ua
