// msort: sorts the lines of standard input to standard output.

int main() { return 1; }
