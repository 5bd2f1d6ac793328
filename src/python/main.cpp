// Process entry of kel.
int main() { return 0; }
