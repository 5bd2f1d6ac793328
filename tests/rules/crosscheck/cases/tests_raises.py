import pytest
from pytest import raises
with pytest.raises(ValueError, match="no lines"):
    pass
with pytest.raises(ValueError) as exc_info:
    pass
with raises(KeyError, match=r"missing"):
    pass
re.match(pattern, text)
search(match="x")
pt.raises(ValueError, match="x")
pytest.raises(ValueError, **options)
pytest.raises(ValueError, **options, match="y")
pytest.warns(UserWarning, match="x")
tools.pytest.raises(E, match="x")
(pytest).raises(E, match="p")
pytest.raises(E, match=pytest.raises(F, match="inner"))
f(pytest.raises(G, match="arg"), raises(H, match="kw"))
pytest.raises(match="only")
raises(E, matches="no", match="yes")
@pytest.mark.parametrize("a", [pytest.raises(E, match="deco")])
def test_a(x=raises(E, match="default")):
    g = lambda: raises(E, match="lam")
    f"{raises(E, match='fstr')}"
    pytest.raises(
        E,
        match="multiline",
    )
    pytest.raises(E, match := 1)
class K(raises(E, match="base")):
    pass
raises = 1
raises(match="after assign")
