// Compiles the precompiled header that every fuzz target reuses.
