// Does nothing, successfully: if Wine can run this, it can run the other programs of the
// same build.
int main() {
    return 0;
}
