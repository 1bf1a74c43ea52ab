// Links one floor's library whole with only the floors below it: a call
// from it to a floor above has no definition here and fails the link.
int main() { return 0; }
