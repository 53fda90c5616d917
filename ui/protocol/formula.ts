// A driver's formula over a reply's bytes (A, B, C … after the echoed identifier), read by a
// small parser of our own: the window's content policy forbids eval, and a formula typed by a
// driver or shared with a profile must never run as code. Bounded in length, nesting and the
// size of its numbers; every failure is a kind and a detail, put into words above this layer.

export const FORMULA_MAX_LENGTH = 200;
export const FORMULA_MAX_DEPTH = 16;
// Larger literals are no byte arithmetic a reading needs, and keep results well inside doubles.
export const FORMULA_MAX_LITERAL = 1e9;

export type FormulaFault =
  | { readonly kind: "empty" }
  | { readonly kind: "too-long"; readonly limit: number }
  | { readonly kind: "too-deep"; readonly limit: number }
  | { readonly kind: "unknown-name"; readonly name: string }
  | { readonly kind: "bad-number"; readonly text: string }
  | { readonly kind: "unexpected"; readonly text: string; readonly at: number }
  | { readonly kind: "bad-bit"; readonly text: string }
  | { readonly kind: "arguments"; readonly name: string }
  | { readonly kind: "division-by-zero" }
  | { readonly kind: "missing-byte"; readonly variable: string; readonly bytes: number }
  | { readonly kind: "out-of-range" };

type Node =
  | { readonly op: "num"; readonly value: number }
  | { readonly op: "byte"; readonly index: number }
  | { readonly op: "bit"; readonly index: number; readonly bit: number }
  | { readonly op: "neg"; readonly arg: Node }
  | { readonly op: "bin"; readonly sym: string; readonly left: Node; readonly right: Node }
  | { readonly op: "call"; readonly name: string; readonly args: readonly Node[] };

export interface Formula {
  readonly text: string;
  readonly root: Node;
  // How many reply bytes it reads: one past its highest variable.
  readonly bytesRead: number;
}

export type Parsed =
  { readonly ok: true; readonly formula: Formula } | { readonly ok: false; readonly fault: FormulaFault };
export type Evaluated =
  { readonly ok: true; readonly value: number } | { readonly ok: false; readonly fault: FormulaFault };

class Fault extends Error {
  constructor(readonly fault: FormulaFault) {
    super(fault.kind);
  }
}

// Functions by name, with their argument counts; a name not here is unknown (no lookup on an
// object, so `__proto__` or `constructor` are unknown names like any other).
const FUNCTIONS: ReadonlyMap<string, readonly number[]> = new Map([
  ["signed", [1, 2]],
  ["min", [2]],
  ["max", [2]],
  ["abs", [1]],
]);

const BINARY_LEVELS: readonly (readonly string[])[] = [["|"], ["^"], ["&"], ["<<", ">>"], ["+", "-"], ["*", "/", "%"]];

const isVariable = (name: string): boolean => /^[A-Z]$/.test(name);
const variableIndex = (name: string): number => name.charCodeAt(0) - 65;
export const variableName = (index: number): string => String.fromCharCode(65 + index);

class Parser {
  private at = 0;
  private depth = 0;
  bytesRead = 0;

  constructor(private readonly text: string) {}

  parse(): Node {
    const node = this.binary(0);
    this.space();
    if (this.at < this.text.length) this.unexpected();
    return node;
  }

  private space(): void {
    while (this.at < this.text.length && /\s/.test(this.text[this.at] ?? "")) this.at += 1;
  }

  private unexpected(): never {
    const text = this.at < this.text.length ? (this.text[this.at] ?? "") : "";
    throw new Fault({ kind: "unexpected", text, at: this.at });
  }

  private take(symbol: string): boolean {
    this.space();
    if (!this.text.startsWith(symbol, this.at)) return false;
    this.at += symbol.length;
    return true;
  }

  private nest<T>(inner: () => T): T {
    this.depth += 1;
    if (this.depth > FORMULA_MAX_DEPTH) throw new Fault({ kind: "too-deep", limit: FORMULA_MAX_DEPTH });
    const node = inner();
    this.depth -= 1;
    return node;
  }

  private binary(level: number): Node {
    const symbols = BINARY_LEVELS[level];
    if (!symbols) return this.unary();
    let left = this.binary(level + 1);
    for (;;) {
      const sym = symbols.find((s) => this.take(s));
      if (!sym) return left;
      const right = this.binary(level + 1);
      left = { op: "bin", sym, left, right };
    }
  }

  private unary(): Node {
    if (this.take("-")) return this.nest(() => ({ op: "neg", arg: this.unary() }));
    if (this.take("+")) return this.nest(() => this.unary());
    return this.primary();
  }

  private primary(): Node {
    this.space();
    if (this.take("(")) {
      const inner = this.nest(() => this.binary(0));
      if (!this.take(")")) this.unexpected();
      return inner;
    }
    if (this.take("{")) return this.bitTest();
    const number = /^(0x[0-9a-fA-F]+|\d+(\.\d+)?)/.exec(this.text.slice(this.at));
    if (number) {
      this.at += number[0].length;
      const value = Number(number[0]);
      if (!Number.isFinite(value) || value > FORMULA_MAX_LITERAL)
        throw new Fault({ kind: "bad-number", text: number[0] });
      return { op: "num", value };
    }
    const word = /^[A-Za-z_$][A-Za-z0-9_$]*/.exec(this.text.slice(this.at));
    if (!word) this.unexpected();
    this.at += word[0].length;
    const name = word[0];
    if (isVariable(name)) return this.variable(name);
    const counts = FUNCTIONS.get(name);
    if (!counts || !this.take("(")) throw new Fault({ kind: "unknown-name", name });
    const args = this.nest(() => this.callArguments());
    if (!counts.includes(args.length)) throw new Fault({ kind: "arguments", name });
    return { op: "call", name, args };
  }

  private callArguments(): Node[] {
    const args = [this.binary(0)];
    while (this.take(",")) args.push(this.binary(0));
    if (!this.take(")")) this.unexpected();
    return args;
  }

  private variable(name: string): Node {
    const index = variableIndex(name);
    this.bytesRead = Math.max(this.bytesRead, index + 1);
    return { op: "byte", index };
  }

  // {A:3} is bit 3 (0 the lowest) of byte A: 1 or 0.
  private bitTest(): Node {
    const start = this.at;
    const match = /^\s*([A-Z])\s*:\s*(\d+)\s*\}/.exec(this.text.slice(this.at));
    const bit = match ? Number(match[2]) : Number.NaN;
    if (!match || !(bit >= 0 && bit <= 7)) {
      const end = this.text.indexOf("}", start);
      throw new Fault({ kind: "bad-bit", text: `{${this.text.slice(start, end < 0 ? undefined : end + 1)}` });
    }
    this.at += match[0].length;
    const index = variableIndex(match[1] ?? "A");
    this.bytesRead = Math.max(this.bytesRead, index + 1);
    return { op: "bit", index, bit };
  }
}

function evaluate(node: Node, bytes: readonly number[]): number {
  switch (node.op) {
    case "num":
      return node.value;
    case "byte":
      return bytes[node.index] ?? 0;
    case "bit":
      return ((bytes[node.index] ?? 0) >> node.bit) & 1;
    case "neg":
      return -evaluate(node.arg, bytes);
    case "call":
      return call(
        node.name,
        node.args.map((a) => evaluate(a, bytes)),
      );
    case "bin":
      return binary(node.sym, evaluate(node.left, bytes), evaluate(node.right, bytes));
  }
}

// signed(A) reads one byte as two's complement, signed(A,B) two bytes, A the high one.
function call(name: string, args: readonly number[]): number {
  const [a = 0, b = 0] = args;
  if (name === "signed") {
    if (args.length === 1) return a >= 128 ? a - 256 : a;
    const word = a * 256 + b;
    return word >= 32768 ? word - 65536 : word;
  }
  if (name === "min") return Math.min(a, b);
  if (name === "max") return Math.max(a, b);
  return Math.abs(a);
}

function binary(sym: string, a: number, b: number): number {
  switch (sym) {
    case "+":
      return a + b;
    case "-":
      return a - b;
    case "*":
      return a * b;
    case "/":
      if (b === 0) throw new Fault({ kind: "division-by-zero" });
      return a / b;
    case "%":
      if (b === 0) throw new Fault({ kind: "division-by-zero" });
      return a % b;
    case "&":
      return a & b;
    case "|":
      return a | b;
    case "^":
      return a ^ b;
    case "<<":
      return a << (b & 31);
    default:
      return a >> (b & 31);
  }
}

const dependsOnBytes = (node: Node): boolean => {
  if (node.op === "byte" || node.op === "bit") return true;
  if (node.op === "num") return false;
  if (node.op === "neg") return dependsOnBytes(node.arg);
  if (node.op === "bin") return dependsOnBytes(node.left) || dependsOnBytes(node.right);
  return node.args.some(dependsOnBytes);
};

// A divisor that is zero whatever the reply says (`A/0`, `A/(2-2)`) is refused when typed.
function checkConstantDivisors(node: Node): void {
  if (node.op === "neg") checkConstantDivisors(node.arg);
  if (node.op === "call") for (const arg of node.args) checkConstantDivisors(arg);
  if (node.op !== "bin") return;
  checkConstantDivisors(node.left);
  checkConstantDivisors(node.right);
  if ((node.sym === "/" || node.sym === "%") && !dependsOnBytes(node.right) && evaluate(node.right, []) === 0) {
    throw new Fault({ kind: "division-by-zero" });
  }
}

export function parseFormula(text: string): Parsed {
  const trimmed = text.trim();
  if (trimmed === "") return { ok: false, fault: { kind: "empty" } };
  if (trimmed.length > FORMULA_MAX_LENGTH) return { ok: false, fault: { kind: "too-long", limit: FORMULA_MAX_LENGTH } };
  try {
    const parser = new Parser(trimmed);
    const root = parser.parse();
    checkConstantDivisors(root);
    return { ok: true, formula: { text: trimmed, root, bytesRead: parser.bytesRead } };
  } catch (e) {
    if (e instanceof Fault) return { ok: false, fault: e.fault };
    throw e;
  }
}

// The value of a formula over a reply's data bytes; a reply shorter than the formula reads is
// a fault, never a value computed from a byte that is not there.
export function evaluateFormula(formula: Formula, bytes: readonly number[]): Evaluated {
  if (bytes.length < formula.bytesRead) {
    return {
      ok: false,
      fault: { kind: "missing-byte", variable: variableName(formula.bytesRead - 1), bytes: bytes.length },
    };
  }
  try {
    const value = evaluate(formula.root, bytes);
    if (!(Math.abs(value) <= Number.MAX_SAFE_INTEGER)) return { ok: false, fault: { kind: "out-of-range" } };
    return { ok: true, value };
  } catch (e) {
    if (e instanceof Fault) return { ok: false, fault: e.fault };
    throw e;
  }
}
