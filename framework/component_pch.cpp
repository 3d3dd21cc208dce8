// Compiled only to make the components' precompiled header.
