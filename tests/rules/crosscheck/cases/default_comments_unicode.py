# NOTE: Nbsp header,
# 	mixed.
#  wide.
#　ideographic space.
# NOTE:　Wide gap,
#         after.
x = f"{
    1  # NOTE: inside fstring
}"
z = [
    1,  # NOTE: In a list,
        #       continues.
    2,
]
def f():
    # TODO: Reconcile
    #       aligned.
    #   misaligned.
    pass
# NOTE: Bare #
#  
#   after a two-space blank.
# NOTE: Header,
#   
#       ok.
