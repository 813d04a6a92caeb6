// Compiles the headers every test program shares (see tessaryn_test_pch in tests/CMakeLists.txt).
