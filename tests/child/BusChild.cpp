// Helper process for the multi-process bus tests; see the tests that start it for its commands.
int main() { return 0; }
