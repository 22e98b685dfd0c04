function greet() {
  return "Welcome to the Harbour News";
}
