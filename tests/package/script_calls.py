#!/usr/bin/env python3
"""The commands the project's scripts call, read from the scripts themselves.

    script_calls.py TREE

For each of the README's commands and the scripts a user runs on their own
(scripts/test.sh, run-show.sh, run-web.sh, build-web.sh, build-windows.sh,
package.sh), follows what it runs: the scripts it calls or sources, the
shell functions it calls, and for scripts/test.sh every test the suite runs
(tests/**/*.sh, the Python and JavaScript helpers, the CMake files' tests
and programs). Prints one line per entry script:

    entry SCRIPT GROUP...

with the groups of scripts/install-deps.sh it asks for, then one line per
command it calls:

    call SCRIPT COMMAND WHERE

WHERE being the file and line that calls COMMAND. Exits 1, saying why,
where a script asks install-deps.sh for something this cannot read.

The shell is read as bash reads it, as far as commands go: words, quotes,
$(...), here-documents, case patterns, function definitions, array
assignments; a command word is the first word of a simple command after
its assignments and redirections, and after the wrappers that run a command
of their own (env, exec, timeout, ...). Words that expand variables are not
commands this can name, and are left out.
"""
import os
import re
import sys

ENTRIES = ["scripts/test.sh", "scripts/run-show.sh", "scripts/run-web.sh", "scripts/build-web.sh",
           "scripts/build-windows.sh", "scripts/package.sh"]

BUILTINS = set("""
. : [ [[ ]] alias bg bind break builtin caller cd command compgen complete continue declare dirs
disown echo enable eval exec exit export false fc fg getopts hash help history jobs kill let local
logout mapfile popd printf pushd pwd read readarray readonly return set shift shopt source suspend
test times trap true type typeset ulimit umask unalias unset wait
""".split())
KEYWORDS = set("if then else elif fi do done while until for in case esac select function time ! { }".split())
# Commands that run another command: how many words of their own they take
# before it, by option.
WRAPPERS = {
    "env": {"-u": 1, "-C": 1, "--chdir": 1, "--unset": 1},
    "exec": {"-a": 1},
    "command": {},
    "timeout": {"-k": 1, "-s": 1, "--kill-after": 1, "--signal": 1, "#positional": 1},
    "nice": {"-n": 1},
    "nohup": {},
    "setsid": {},
    "stdbuf": {},
    "sudo": {"-u": 1, "-g": 1},
    "xargs": {"-n": 1, "-I": 1, "-P": 1, "-d": 1},
    "unshare": {"--propagation": 1},
    "nsenter": {"-t": 1, "--target": 1, "--wd": 1},
    "flock": {"#positional": 1},
    "valgrind": {},
    "emconfigure": {},
    "emcmake": {},
    "dbus-run-session": {},
}
# What the tools the scripts call run in their turn: CMake's builds make,
# and where it configures a tree for this machine (no tool chain file, no
# Emscripten) the compilers and pkg-config; Emscripten's wrappers emcc on
# node; CPack's Debian packages dpkg-shlibdeps and file (for the library
# dependencies); apt-get source dpkg-source.
RUNS_IN_TURN = {
    "cmake": ["make"],
    "cmake for this machine": ["cc", "c++", "pkg-config"],
    "emcmake": ["emcc", "node"],
    "emconfigure": ["emcc", "node"],
    "cpack": ["dpkg-shlibdeps", "file"],
    "apt-get source": ["dpkg-source"],
}
# Shell functions that run their arguments as a command (after options of
# their own, some of which take a value).
WRAPPER_FUNCTION_OPTIONS = {"--asan": 1, "-u": 1, "-C": 1, "--x": 0}

NAME = re.compile(r"^[A-Za-z0-9_][A-Za-z0-9_.+-]*$")
ASSIGNMENT = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*(\[[^]]*\])?\+?=")


class Word:
    def __init__(self, text, literal, line):
        self.text = text          # the word with its quotes taken off
        self.literal = literal    # no expansion in it
        self.line = line
        self.raw = ""             # as written
        self.nested = []          # (text, line) of the $(...) and `...` in it

    def __repr__(self):
        return f"Word({self.raw!r})"


class Lexer:
    """Tokens of a shell text: Word, operator strings, and "\\n"."""

    OPERATORS = ["&&", "||", ";;&", ";;", ";&", "|&", "&>>", "&>", ">>", ">&", "<&", "<>", "<<<", "<<-", "<<",
                 ">|", ">", "<", "&", "|", ";", "(", ")"]

    def __init__(self, text, line=1):
        self.s = text
        self.i = 0
        self.line = line
        self.heredocs = []      # delimiters waiting for the next newline
        self.nested = []        # (text, line) of $(...) and `...` of the word being read

    def tokens(self):
        out = []
        s = self.s
        while self.i < len(s):
            c = s[self.i]
            if c == "\n":
                out.append("\n")
                self.line += 1
                self.i += 1
                if self.heredocs:
                    self.skip_heredocs()
            elif c in " \t":
                self.i += 1
            elif c == "\\" and s[self.i + 1:self.i + 2] == "\n":
                self.i += 2
                self.line += 1
            elif c == "#":
                while self.i < len(s) and s[self.i] != "\n":
                    self.i += 1
            else:
                op = self.operator()
                if op:
                    out.append(op)
                    if op in ("<<", "<<-"):
                        self.heredoc_word(op == "<<-")
                else:
                    w = self.word()
                    # 2>&1, 9>file: a descriptor's number, no word
                    if w.raw.isdigit() and self.i < len(s) and s[self.i] in "<>":
                        continue
                    out.append(w)
        return out

    def operator(self):
        s = self.s
        if s.startswith("((", self.i) and (self.i == 0 or s[self.i - 1] in " \t\n;(&|"):
            # Arithmetic: no commands in it.
            self.i = self.arithmetic(self.i + 2)
            return "(( ))"
        for op in self.OPERATORS:
            if s.startswith(op, self.i):
                # 2>&1 and the like begin with a digit, read as a word first.
                self.i += len(op)
                return op
        return None

    def arithmetic(self, i):
        """Past the "))" of an arithmetic expression whose text starts at i;
        the commands substituted in it are kept."""
        s = self.s
        depth = 2
        while i < len(s):
            if s.startswith("$(", i) and not s.startswith("$((", i):
                i = self.substitution(i + 2)
                continue
            c = s[i]
            if c == "(":
                depth += 1
            elif c == ")":
                depth -= 1
                if depth == 0:
                    return i + 1
            elif c == "\n":
                self.line += 1
            i += 1
        return i

    def heredoc_word(self, strip_tabs):
        while self.i < len(self.s) and self.s[self.i] in " \t":
            self.i += 1
        w = self.word()
        self.heredocs.append((w.text, strip_tabs))

    def skip_heredocs(self):
        s = self.s
        for delim, strip_tabs in self.heredocs:
            while self.i < len(s):
                end = s.find("\n", self.i)
                if end < 0:
                    end = len(s)
                line = s[self.i:end]
                self.i = end + 1
                self.line += 1
                if (line.lstrip("\t") if strip_tabs else line) == delim:
                    break
        self.heredocs = []

    def substitution(self, i):
        """$( ... ): the index past its closing parenthesis; its text is
        kept for reading as commands."""
        depth = 1
        s = self.s
        start = i
        line = self.line
        cases = 0   # case statements open: their patterns end in ")"
        while i < len(s) and depth:
            c = s[i]
            if c == "\\":
                i += 2
                continue
            if (i == 0 or s[i - 1] in " \t\n;(") and re.match(r"(case|esac)\b", s[i:i + 5]):
                cases += 1 if s.startswith("case", i) else -1
                i += 4
                continue
            if c == ")" and cases > 0 and depth == 1:
                i += 1
                continue
            if c == "'":
                i = s.find("'", i + 1) + 1 or len(s)
                continue
            if c == '"':
                i = self.double_quoted(i + 1)
                continue
            if c == "(":
                depth += 1
            elif c == ")":
                depth -= 1
            elif c == "\n":
                self.line += 1
            i += 1
        self.nested.append((s[start:i - 1], line))
        return i

    def array_end(self, i):
        """Past the ")" of an array's words starting at i (comments and
        quotes in between)."""
        s = self.s
        at_word_start = True
        while i < len(s):
            c = s[i]
            if c == "#" and at_word_start:
                i = s.find("\n", i)
                if i < 0:
                    return len(s)
                continue
            if c == "'":
                i = s.find("'", i + 1) + 1 or len(s)
            elif c == '"':
                i = self.double_quoted(i + 1)
            elif c == "\\":
                i += 2
            elif c == ")":
                return i + 1
            else:
                i += 1
            at_word_start = c in " \t\n("
        return i

    @staticmethod
    def uncommented(text):
        return "\n".join(re.sub(r"(^|\s)#.*$", "", line) for line in text.split("\n"))

    def parameter(self, i):
        """Past the closing brace of ${...} whose text starts at i; the
        commands substituted in its default value are kept."""
        s = self.s
        depth = 1
        while i < len(s):
            c = s[i]
            if c == "\\":
                i += 2
                continue
            if c == "'":
                i = s.find("'", i + 1) + 1 or len(s)
                continue
            if c == '"':
                i = self.double_quoted(i + 1)
                continue
            if s.startswith("$(", i) and not s.startswith("$((", i):
                i = self.substitution(i + 2)
                continue
            if s.startswith("${", i):
                depth += 1
                i += 2
                continue
            if c == "}":
                depth -= 1
                if depth == 0:
                    return i + 1
            elif c == "\n":
                self.line += 1
            i += 1
        return i

    def double_quoted(self, i):
        """Past the closing quote of a double-quoted part starting at i."""
        s = self.s
        while i < len(s) and s[i] != '"':
            if s[i] == "\\":
                i += 2
                continue
            if s.startswith("$(", i) and not s.startswith("$((", i):
                i = self.substitution(i + 2)
                continue
            if s.startswith("${", i):
                i = self.parameter(i + 2)
                continue
            if s[i] == "`":
                end = s.find("`", i + 1)
                self.nested.append((s[i + 1:end], self.line))
                i = end + 1
                continue
            if s[i] == "\n":
                self.line += 1
            i += 1
        return i + 1

    def word(self):
        s = self.s
        start = self.i
        line = self.line
        self.nested = []
        text = []
        literal = True
        i = self.i
        while i < len(s):
            c = s[i]
            if c in " \t\n;&|<>()":
                # NAME=( ... ): an array assignment, one word.
                if c == "(" and i > start and s[i - 1] == "=":
                    end = self.array_end(i + 1)
                    text.append(self.uncommented(s[i:end]))
                    self.line += s.count("\n", i, end)
                    i = end
                    continue
                break
            if c == "\\":
                text.append(s[i + 1:i + 2])
                i += 2
            elif c == "'":
                end = s.find("'", i + 1)
                if end < 0:
                    end = len(s)
                text.append(s[i + 1:end])
                self.line += s.count("\n", i, end)
                i = end + 1
            elif c == '"':
                end = self.double_quoted(i + 1)
                part = s[i + 1:end - 1]
                if "$" in part or "`" in part:
                    literal = False
                text.append(part)
                i = end
            elif c == "$":
                literal = False
                if s.startswith("$((", i):
                    i = self.arithmetic(i + 3)
                elif s.startswith("$(", i):
                    i = self.substitution(i + 2)
                elif s.startswith("${", i):
                    i = self.parameter(i + 2)
                else:
                    i += 1
                text.append("$")
            elif c == "`":
                literal = False
                end = s.find("`", i + 1)
                self.nested.append((s[i + 1:end], self.line))
                i = end + 1
            else:
                text.append(c)
                i += 1
        self.i = i
        w = Word("".join(text), literal, line)
        w.raw = s[start:i]
        w.nested = self.nested
        self.nested = []
        return w


class Script:
    """One shell file, read: its functions, its top-level calls, what it
    sources, its arrays."""

    def __init__(self, path, rel):
        self.path = path
        self.rel = rel
        self.functions = {}     # name -> list of calls
        self.top = []           # calls outside any function
        self.arrays = {}        # name -> literal words assigned
        self.wrappers = set()   # functions that run their arguments
        self.loops = {}         # a for loop's variable -> its literal words
        with open(path, encoding="utf-8", errors="replace") as f:
            self.read(f.read(), 1, None)

    # A call: (kind, word, line) with kind "cmd" (a command word), "script"
    # (a path to a script run or sourced), "deps" (install-deps.sh's words)
    def add(self, function, call):
        (self.functions[function] if function else self.top).append(call)

    def read(self, text, line, function):
        self.parse(Lexer(text, line).tokens(), function)

    def parse(self, tokens, function):
        i = 0
        start = True            # at the start of a command
        case_depth = []         # for each case open: True while reading its patterns
        brace = 0
        fn_stack = []           # (name, brace depth at its start)
        current = function
        n = len(tokens)
        read = set()

        # The commands substituted in the words from here to `end`, in the
        # function around them.
        def substitutions(end):
            for k in range(i, min(end, n)):
                t = tokens[k]
                if isinstance(t, Word) and t.nested and k not in read:
                    read.add(k)
                    for text, line in t.nested:
                        self.read(text, line, current)

        while i < n:
            t = tokens[i]
            substitutions(i + 1)
            if case_depth and case_depth[-1] and start:
                # A case pattern, up to its ")".
                if t == "\n":
                    i += 1
                    continue
                if isinstance(t, Word) and t.text == "esac":
                    case_depth.pop()
                    start = False
                    i += 1
                    continue
                while i < n and tokens[i] != ")":
                    substitutions(i + 1)
                    i += 1
                case_depth[-1] = False
                i += 1
                start = True
                continue
            if not isinstance(t, Word):
                if t in (";;", ";&", ";;&"):
                    if case_depth:
                        case_depth[-1] = True
                    start = True
                elif t in ("\n", ";", "&", "&&", "||", "|", "|&", "(", ")"):
                    start = True
                elif t in (">", ">>", "<", "&>", "&>>", ">&", "<&", "<>", ">|", "<<<", "<<", "<<-"):
                    i += 1      # its target
                i += 1
                continue
            if not start:
                i += 1
                continue
            w = t.text
            if t.literal and w in ("then", "else", "elif", "do", "if", "while", "until", "!", "time"):
                i += 1
                continue
            if t.literal and w == "{":
                brace += 1
                i += 1
                continue
            if t.literal and w == "}":
                brace -= 1
                if fn_stack and fn_stack[-1][1] == brace:
                    fn_stack.pop()
                    current = fn_stack[-1][0] if fn_stack else function
                i += 1
                start = False
                continue
            if t.literal and w in ("fi", "done"):
                i += 1
                start = False
                continue
            if t.literal and w in ("for", "select"):
                # for TOOL in A B C: the words TOOL stands for
                loop = [x for x in tokens[i + 1:i + 40] if x != "\n"]
                if len(loop) > 2 and isinstance(loop[0], Word) and isinstance(loop[1], Word) and loop[1].text == "in":
                    values = []
                    for x in loop[2:]:
                        if not isinstance(x, Word) or not x.literal or x.text == "do":
                            break
                        values.append(x)
                    self.loops[loop[0].text] = values
                while i < n and not (isinstance(tokens[i], Word) and tokens[i].text == "do"):
                    substitutions(i + 1)
                    i += 1
                continue
            if t.literal and w == "case":
                while i < n and not (isinstance(tokens[i], Word) and tokens[i].text == "in"):
                    substitutions(i + 1)
                    i += 1
                case_depth.append(True)
                i += 1
                start = True
                continue
            if t.literal and w == "[[":
                while i < n and not (isinstance(tokens[i], Word) and tokens[i].text == "]]"):
                    substitutions(i + 1)
                    i += 1
                i += 1
                start = False
                continue
            # A function definition: NAME () or function NAME.
            name = None
            if t.literal and w == "function" and i + 1 < n and isinstance(tokens[i + 1], Word):
                name = tokens[i + 1].text
                i += 2
                if i + 1 < n and tokens[i] == "(" and tokens[i + 1] == ")":
                    i += 2
            elif t.literal and i + 2 < n and tokens[i + 1] == "(" and tokens[i + 2] == ")":
                name = w
                i += 3
            if name:
                self.functions.setdefault(name, [])
                while i < n and tokens[i] == "\n":
                    i += 1
                if i < n and isinstance(tokens[i], Word) and tokens[i].text == "{":
                    fn_stack.append((name, brace))
                    brace += 1
                    current = name
                    i += 1
                start = True
                continue
            # A simple command: its words up to the next operator.
            words = []
            j = i
            while j < n and isinstance(tokens[j], Word):
                words.append(tokens[j])
                j += 1
            # Redirections between words: their targets are no arguments.
            while j < n and tokens[j] in (">", ">>", "<", "&>", "&>>", ">&", "<&", "<>", ">|", "<<<", "<<", "<<-"):
                j += 2
                while j < n and isinstance(tokens[j], Word):
                    words.append(tokens[j])
                    j += 1
            substitutions(j)
            self.command(words, current)
            i = j
            start = False

    def command(self, words, function):
        k = 0
        while k < len(words) and ASSIGNMENT.match(words[k].raw):
            m = re.match(r"^([A-Za-z_][A-Za-z0-9_]*)(\+?)=\((.*)\)$", words[k].raw, re.S)
            if m:
                values = [v for v in m.group(3).split() if not v.startswith("#")]
                kept = self.arrays.setdefault(m.group(1), []) if m.group(2) else []
                kept.extend(v.strip("\"'") for v in values)
                self.arrays[m.group(1)] = kept
            k += 1
        while k < len(words) and re.match(r"^[0-9]*[<>]", words[k].raw):
            k += 1
        if k >= len(words):
            return
        self.command_word(words, k, function)

    def command_word(self, words, k, function):
        w = words[k]
        if not w.literal:
            # "$here/scripts/NAME.sh" and the like: a script of the tree.
            m = re.search(r"([A-Za-z0-9_.-]+\.sh)$", w.text)
            if m:
                self.add(function, ("script", w.raw, w.line))
                if m.group(1) == "install-deps.sh" and not (k + 1 < len(words) and words[k + 1].text == "--print"):
                    self.add(function, ("deps", words[k + 1:], w.line))
            elif w.raw in ('"$@"', "$@"):
                if function:
                    self.wrappers.add(function)
            return
        name = w.text
        if name in ("source", "."):
            if k + 1 < len(words):
                self.add(function, ("source", words[k + 1].raw, w.line))
            return
        if name in ("bash", "sh") and k + 1 < len(words) and words[k + 1].text.endswith(".sh"):
            self.add(function, ("cmd", name, w.line))
            self.add(function, ("script", words[k + 1].raw, w.line))
            return
        if name.endswith(".sh") and "/" in name:
            self.add(function, ("script", w.raw, w.line))
            return
        if name == "command" and k + 1 < len(words) and words[k + 1].text == "-v":
            for arg in words[k + 2:]:
                if arg.literal and (NAME.match(arg.text) or arg.text.startswith("/")):
                    self.add(function, ("cmd", arg.text, arg.line))
                m = re.match(r'^"?\$\{?([A-Za-z_][A-Za-z0-9_]*)\}?"?$', arg.raw)
                if m and m.group(1) in self.loops:
                    for value in self.loops[m.group(1)]:
                        if NAME.match(value.text):
                            self.add(function, ("cmd", value.text, value.line))
            return
        if name in ("need",):
            for arg in words[k + 1:]:
                if arg.literal:
                    self.add(function, ("cmd", arg.text, arg.line))
            self.add(function, ("cmd", name, w.line))
            return
        if name in BUILTINS or name in KEYWORDS:
            if name in ("exec", "command", "builtin"):
                self.wrapped(words, k, WRAPPERS.get(name, {}), function)
            return
        if not (NAME.match(name) or name.startswith("/")):
            return
        self.add(function, ("cmd", name, w.line))
        if name == "apt-get" and any(x.text == "source" for x in words[k + 1:]):
            self.add(function, ("cmd", "apt-get source", w.line))
        if name == "cmake" and not (k > 0 and words[k - 1].text in ("emcmake", "emconfigure")):
            args = [x.text for x in words[k + 1:]]
            if "-S" in args and not any("CMAKE_TOOLCHAIN_FILE" in a for a in args):
                self.add(function, ("cmd", "cmake for this machine", w.line))
        if name in WRAPPERS:
            self.wrapped(words, k, WRAPPERS[name], function)
        else:
            # Perhaps a shell function that runs its arguments: known only
            # once all is read, so kept for then.
            self.add(function, ("args", words[k + 1:], w.line))

    def wrapped(self, words, k, options, function):
        k += 1
        positional = options.get("#positional", 0)
        while k < len(words):
            t = words[k]
            if t.text == "--":
                k += 1
                break
            if t.text.startswith("-") and len(t.text) > 1:
                k += 1 + options.get(t.text, 0)
                continue
            if ASSIGNMENT.match(t.raw):
                k += 1
                continue
            if positional:
                positional -= 1
                k += 1
                continue
            break
        if k < len(words):
            self.command_word(words, k, function)


def wrapper_command(args):
    """The command a wrapper function's arguments run, if a literal one."""
    k = 0
    while k < len(args):
        t = args[k]
        if t.text.startswith("-") and len(t.text) > 1:
            k += 1 + WRAPPER_FUNCTION_OPTIONS.get(t.text, 0)
            continue
        if ASSIGNMENT.match(t.raw) or t.text.isdigit():
            k += 1
            continue
        break
    if k < len(args) and args[k].literal and NAME.match(args[k].text):
        return args[k]
    return None


class Tree:
    def __init__(self, root):
        self.root = root
        self.scripts = {}

    def script(self, rel):
        if rel not in self.scripts:
            self.scripts[rel] = Script(os.path.join(self.root, rel), rel)
        return self.scripts[rel]

    def resolve(self, raw, base):
        """A script path as written in base (a tree path), or None."""
        name = re.search(r"([A-Za-z0-9_.-]+\.sh)\"?$", raw)
        if not name:
            return None
        name = name.group(1)
        m = re.search(r"((?:scripts|tests)/(?:[A-Za-z0-9_.-]+/)*)" + re.escape(name), raw)
        candidates = []
        if m:
            candidates.append(m.group(1) + name)
        m = re.search(r"\.\./([A-Za-z0-9_.-]+/)?" + re.escape(name), raw)
        if m:
            candidates.append(os.path.normpath(os.path.join(os.path.dirname(base), "..", m.group(1) or "", name)))
        candidates.append(os.path.join(os.path.dirname(base), name))
        for c in candidates:
            if os.path.isfile(os.path.join(self.root, c)):
                return c
        return None


def walk(tree, entry, extra_roots):
    """What entry runs: its groups and its calls (command, where)."""
    groups = []
    calls = []
    seen_fn = set()
    seen_script = set()
    problems = []

    def run_script(rel, sourced_into=None):
        if rel in seen_script:
            return
        seen_script.add(rel)
        s = tree.script(rel)
        scope = [s]
        # What it sources first, so that their functions are known.
        pending = list(s.top)
        visit(pending, s, scope)

    def find_function(name, scope):
        for s in scope:
            if name in s.functions:
                return s
        return None

    def visit(call_list, script, scope):
        for kind, what, line in call_list:
            where = f"{script.rel}:{line}"
            if kind == "source":
                rel = tree.resolve(what, script.rel)
                if rel:
                    sourced = tree.script(rel)
                    if sourced not in scope:
                        scope.append(sourced)
                        visit(sourced.top, sourced, scope)
            elif kind == "script":
                rel = tree.resolve(what, script.rel)
                if rel and not rel.endswith("install-deps.sh"):
                    run_script(rel)
            elif kind == "deps":
                for w in what:
                    if w.literal and re.match(r"^[a-z-]+$", w.text):
                        groups.append(w.text)
                        continue
                    m = re.match(r'^"?\$\{([A-Za-z_][A-Za-z0-9_]*)\[@\]\}"?$', w.raw)
                    if m and m.group(1) in script.arrays:
                        groups.extend(script.arrays[m.group(1)])
                    elif w.raw.startswith(("||", "&&", ">", "2>")):
                        break
                    else:
                        problems.append(f"{where}: cannot tell the groups of install-deps.sh {w.raw}")
            elif kind == "cmd":
                owner = find_function(what, scope)
                if owner:
                    key = (owner.rel, what)
                    if key not in seen_fn:
                        seen_fn.add(key)
                        visit(owner.functions[what], owner, scope)
                elif what not in BUILTINS:
                    if " " not in what:
                        calls.append((what, where))
                    for runs in RUNS_IN_TURN.get(what, []):
                        calls.append((runs, f"{where} ({what} runs it)"))
            elif kind == "args":
                # Arguments of a command; run as a command where it is a
                # shell function that runs them.
                pass
        # A wrapper function's arguments, now that the functions are known.
        for idx, (kind, what, line) in enumerate(call_list):
            if kind == "args" and idx > 0 and call_list[idx - 1][0] == "cmd":
                fn = call_list[idx - 1][1]
                owner = find_function(fn, scope)
                if owner and fn in owner.wrappers:
                    c = wrapper_command(what)
                    if c:
                        inner = find_function(c.text, scope)
                        if inner:
                            visit([("cmd", c.text, c.line)], script, scope)
                        else:
                            calls.append((c.text, f"{script.rel}:{c.line}"))
                            for runs in RUNS_IN_TURN.get(c.text, []):
                                calls.append((runs, f"{script.rel}:{c.line} ({c.text} runs it)"))

    run_script(entry)
    for rel in extra_roots:
        run_script(rel)
    return groups, calls, problems


def other_calls(root, rel):
    """Commands a Python, JavaScript or CMake file runs."""
    out = []
    with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
        text = f.read()
    patterns = []
    if rel.endswith(".py"):
        patterns = [r"subprocess\.(?:run|call|check_call|check_output|Popen)\(\s*\[\s*[\"']([^\"']+)[\"']"]
    elif rel.endswith(".js"):
        patterns = [r"(?:spawn|spawnSync|execFile|execFileSync)\(\s*[\"']([^\"']+)[\"']"]
    elif rel.endswith("CMakeLists.txt") or rel.endswith(".cmake"):
        patterns = [r"add_test\(\s*NAME\s+\S+\s+COMMAND\s+([A-Za-z0-9_.+-]+)[\s)]",
                    r"find_program\(\s*\w+\s+(?:NAMES\s+)?([A-Za-z0-9_.+-]+)"]
    for p in patterns:
        for m in re.finditer(p, text):
            line = text.count("\n", 0, m.start()) + 1
            out.append((m.group(1), f"{rel}:{line}"))
    return out


def tree_files(root, top, suffixes):
    found = []
    for d, dirs, files in os.walk(os.path.join(root, top)):
        dirs[:] = sorted(x for x in dirs if x not in ("corpus", "node_modules"))
        for f in sorted(files):
            if f.endswith(suffixes):
                found.append(os.path.relpath(os.path.join(d, f), root))
    return found


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    root = sys.argv[1]
    tree = Tree(root)
    problems = []
    for entry in ENTRIES:
        extra = []
        others = []
        if entry == "scripts/test.sh":
            # The suite: every test script, and what the tests' CMake files
            # and helpers run.
            extra = [f for f in tree_files(root, "tests", (".sh",)) if not f.endswith("harness.sh")]
            for f in tree_files(root, "tests", (".py", ".js", "CMakeLists.txt")) + ["CMakeLists.txt"] + \
                    tree_files(root, "packaging", ("CMakeLists.txt",)) + tree_files(root, "cmake", (".cmake",)):
                others += other_calls(root, f)
            for f in tree_files(root, "tests", ("CMakeLists.txt", ".sh")):
                with open(os.path.join(root, f), encoding="utf-8") as fh:
                    for m in re.finditer(r"scripts/([A-Za-z0-9_-]+\.sh)", fh.read()):
                        if os.path.isfile(os.path.join(root, "scripts", m.group(1))):
                            extra.append("scripts/" + m.group(1))
        groups, calls, found = walk(tree, entry, extra)
        problems += found
        print("entry", entry, *sorted(set(groups)))
        seen = set()
        for command, where in calls + others:
            if command not in seen:
                seen.add(command)
                print("call", entry, command, where)
    for p in sorted(set(problems)):
        print(f"script_calls.py: {p}", file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
