// A shared library that is not a component library: it exports none of the entry points.
extern "C" int cvTestPlainFunction() { return 42; }
