// sirta-bank: started by the payroll program with a mode word and a record
// number.
int main() { return 0; }
