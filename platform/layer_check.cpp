// The program each subsystem's library is linked into whole, with only the
// libraries it names (see CMakeLists.txt): it builds only when every call
// the subsystem makes lands in one of them.
int main() { return 0; }
