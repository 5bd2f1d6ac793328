def build_record():
    return {"\ud800": 1}
