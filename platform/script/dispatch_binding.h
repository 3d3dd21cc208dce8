#pragma once
// Component objects (orv::com::Dispatch) as script objects: members found by
// name in the object's dispatch table, arguments converted to the declared
// types, by-reference parameters written back, failures as run-time errors.

#include "platform/com/dispatch.h"
#include "platform/script/host_object.h"

namespace orv::script {

// The object as a script value (Nothing for null); holds a reference to it.
Variant bindDispatch(com::Dispatch* object);

// CreateObject's factory for ScriptControl::allowObjects: the object of a
// ProgID made through the class registry; error 429 when it cannot be made.
ObjectFactory classRegistryObjects();

// Values across the boundary. toComVariant throws ScriptError 13 for a value
// a component cannot take (an object that is not a component, a nested array).
com::Variant toComVariant(const Variant& v);
Variant fromComVariant(const com::Variant& v);

}  // namespace orv::script
