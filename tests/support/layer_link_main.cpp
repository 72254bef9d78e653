// The entry point of the layer checks: the program links one system folder's library
// whole, with only the libraries that folder names, and does nothing.
int main() { return 0; }
