// Placeholder until this program lands.
int main() { return 0; }
