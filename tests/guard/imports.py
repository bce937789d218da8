"""The tooling's Python imports one way, read from its source with `ast`:

- a module imports only what its layer may (LAYERS): the harness nothing but itself,
  measure/ (what the benches and the tests share) the harness, the tests the harness and
  measure/, the benches all three; so tests/ never imports bench/;
- no circle: no module imports one that imports it again, through any number of others;
- no import of the tooling inside a function, where it would hide a circle or a global
  read from another module, and none by name (`importlib`, `__import__`), which this
  check cannot follow.

An import anywhere in a module counts, at its top or inside a function. Fails with each
fault on a line of its own, the file and line where it is.

usage: python3 -m tests.guard.imports [ROOT]
"""

import ast
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent.parent
FOLDERS = ("tests", "bench", "measure")
# Module prefix: (what its modules may import, why). The longest prefix that names a
# module says its layer.
LAYERS = {
    "tests.harness": (("tests.harness",), "the harness drives the game and imports no other"),
    "measure": (("measure", "tests.harness"), "measure/ stands on the harness alone"),
    "tests": (
        ("tests", "measure"),
        "the tests share with the benches through measure/, never import bench/",
    ),
    "bench": (("bench", "measure", "tests.harness"), "a bench imports no test"),
}
BY_NAME = {("importlib", "import_module"), ("builtins", "__import__")}


def modules(root):
    """{module name: its file} of the tooling under `root`."""
    found = {}
    for folder in FOLDERS:
        for path in sorted((root / folder).rglob("*.py")):
            parts = path.relative_to(root).with_suffix("").parts
            if parts[-1] == "__init__":
                parts = parts[:-1]
            found[".".join(parts)] = path
    return found


def within(name, prefix):
    return name == prefix or name.startswith(prefix + ".")


class Imports(ast.NodeVisitor):
    """The names a module imports: (name, line, inside a function), and its imports by
    name."""

    def __init__(self, module, is_package, known):
        self.package = module if is_package else module.rpartition(".")[0]
        self.known = known
        self.found, self.by_name = [], []
        self.depth = 0

    def _function(self, node):
        self.depth += 1
        self.generic_visit(node)
        self.depth -= 1

    visit_FunctionDef = visit_AsyncFunctionDef = visit_Lambda = _function

    def visit_Import(self, node):
        for alias in node.names:
            self.found.append((alias.name, node.lineno, self.depth > 0))

    def visit_ImportFrom(self, node):
        base = node.module or ""
        if node.level:
            package = self.package.split(".")
            package = package[: len(package) - (node.level - 1)]
            base = ".".join(package + ([base] if base else []))
        for alias in node.names:
            # `from package import module` imports the module; else the name is the base's.
            name = f"{base}.{alias.name}"
            self.found.append((name if name in self.known else base, node.lineno, self.depth > 0))

    def visit_Call(self, node):
        f = node.func
        called = (
            ("builtins", f.id)
            if isinstance(f, ast.Name)
            else (f.value.id, f.attr)
            if isinstance(f, ast.Attribute) and isinstance(f.value, ast.Name)
            else None
        )
        if called in BY_NAME or (isinstance(f, ast.Name) and f.id == "import_module"):
            self.by_name.append(node.lineno)
        self.generic_visit(node)


def edges(root):
    """{module: [(imported module, line, inside a function)]}, and the faults found on
    the way (imports by name)."""
    found, faults = modules(root), []
    graph = {}
    for module, path in found.items():
        visitor = Imports(module, path.name == "__init__.py", found)
        visitor.visit(ast.parse(path.read_text(encoding="utf-8"), str(path)))
        seen = {}
        for name, line, inside in visitor.found:
            # Only the tooling's own modules; each once, where it is first imported so.
            if name in found and name != module:
                seen.setdefault((name, inside), line)
        graph[module] = sorted((name, line, inside) for (name, inside), line in seen.items())
        faults += [
            (path, line, "imports a module by name, which no reader (nor this check) follows")
            for line in visitor.by_name
        ]
    return found, graph, faults


def layer(module):
    prefix = max((p for p in LAYERS if within(module, p)), key=len, default=None)
    return prefix, LAYERS.get(prefix)


def circles(graph):
    """The strongly connected sets of modules with more than one member (Tarjan's)."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for target, _, _ in graph.get(node, ()):
            if target not in index:
                visit(target)
                low[node] = min(low[node], low[target])
            elif target in on_stack:
                low[node] = min(low[node], index[target])
        if low[node] == index[node]:
            members = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                members.append(member)
                if member == node:
                    break
            if len(members) > 1:
                found.append(sorted(members))

    for node in sorted(graph):
        if node not in index:
            visit(node)
    return found


def faults(root):
    """[(file, line, what is wrong)], sorted."""
    found, graph, wrong = edges(root)
    for module, imported in graph.items():
        prefix, rule = layer(module)
        for target, line, inside in imported:
            if inside:
                wrong.append(
                    (found[module], line, f"imports {target} inside a function: at the top")
                )
            if rule and not any(within(target, allowed) for allowed in rule[0]):
                wrong.append((found[module], line, f"imports {target}: {rule[1]}"))
    for members in circles(graph):
        ring = set(members)
        for module in members:
            for target, line, inside in graph[module]:
                if target in ring:
                    where = " inside a function" if inside else ""
                    wrong.append(
                        (
                            found[module],
                            line,
                            f"imports {target}{where}, in a circle of {', '.join(members)}",
                        )
                    )
    return sorted(set(wrong))


def main(argv):
    root = Path(argv[0] if argv else ROOT).resolve()
    wrong = faults(root)
    for path, line, what in wrong:
        print(f"{path.relative_to(root)}:{line}: {what}", file=sys.stderr)
    if wrong:
        print(f"imports: {len(wrong)} fault(s)", file=sys.stderr)
        return 1
    print(f"imports: {len(modules(root))} modules import one way")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
