// The final anti-aliasing pass: a full-screen triangle that blends each
// pixel with its neighbours where the luminance edge is strong.
cbuffer CBFXAA : register(b1)
{
    float2 vInverseScreen;  // 1 / width, 1 / height
    float2 vZero;
};

Texture2D txScene : register(t0);
SamplerState samHDRLinear : register(s1);

struct PSIn
{
    float4 pos : SV_Position;
    float2 uv : TEXCOORD0;
};

PSIn VS(uint id : SV_VertexID)
{
    PSIn output;
    output.uv = float2((id << 1) & 2, id & 2);
    output.pos = float4(output.uv * float2(2.0f, -2.0f) + float2(-1.0f, 1.0f), 0.0f, 1.0f);
    return output;
}

float Luma(float3 color)
{
    return dot(color, float3(0.299f, 0.587f, 0.114f));
}

float4 PS(PSIn input) : SV_Target
{
    float2 texel = vInverseScreen;
    float3 centre = txScene.Sample(samHDRLinear, input.uv).rgb;
    float3 north = txScene.Sample(samHDRLinear, input.uv + float2(0.0f, -texel.y)).rgb;
    float3 south = txScene.Sample(samHDRLinear, input.uv + float2(0.0f, texel.y)).rgb;
    float3 west = txScene.Sample(samHDRLinear, input.uv + float2(-texel.x, 0.0f)).rgb;
    float3 east = txScene.Sample(samHDRLinear, input.uv + float2(texel.x, 0.0f)).rgb;
    float lumaMin = min(Luma(centre), min(min(Luma(north), Luma(south)), min(Luma(west), Luma(east))));
    float lumaMax = max(Luma(centre), max(max(Luma(north), Luma(south)), max(Luma(west), Luma(east))));
    float edge = saturate((lumaMax - lumaMin) * 4.0f);
    float3 blurred = (north + south + west + east + centre) * 0.2f;
    return float4(lerp(centre, blurred, edge), 1.0f);
}
